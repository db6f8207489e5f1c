#include "virir/core/grpc/status_error.h"

#include <gtest/gtest.h>

namespace {

TEST(StatusErrorTest, TextAndCodeOfAFailedCall) {
  const struct {
    grpc::StatusCode code;
    const char* text;
  } cases[] = {
      {grpc::StatusCode::UNAUTHENTICATED, "rpc error: code = Unauthenticated desc = bad token"},
      {grpc::StatusCode::PERMISSION_DENIED, "rpc error: code = PermissionDenied desc = bad token"},
      {grpc::StatusCode::FAILED_PRECONDITION,
       "rpc error: code = FailedPrecondition desc = bad token"},
      {grpc::StatusCode::NOT_FOUND, "rpc error: code = NotFound desc = bad token"},
      {grpc::StatusCode::UNAVAILABLE, "rpc error: code = Unavailable desc = bad token"},
      {grpc::StatusCode::CANCELLED, "rpc error: code = Canceled desc = bad token"},
  };
  for (const auto& c : cases) {
    const base::Error error = core::grpc::StatusError(grpc::Status(c.code, "bad token"));
    EXPECT_EQ(error.message(), c.text);
    EXPECT_EQ(core::grpc::CodeOf(error), c.code);
    EXPECT_TRUE(error.Is(core::grpc::KindOf(c.code)));
    // Wrapping keeps the code reachable.
    EXPECT_EQ(core::grpc::CodeOf(error.Wrap("failed to get workflow")), c.code);
  }
  EXPECT_FALSE(core::grpc::CodeOf(base::Error("plain")));
}

TEST(StatusErrorTest, ACallEndedByItsContextCarriesTheContextsKind) {
  base::Context root;
  auto [ctx, cancel] = root.WithCancel();
  cancel();
  const base::Error error =
      core::grpc::StatusError(grpc::Status(grpc::StatusCode::CANCELLED, "gone"), &ctx);
  EXPECT_TRUE(error.Is(base::kCanceled));
  EXPECT_FALSE(core::grpc::StatusError(grpc::Status(grpc::StatusCode::CANCELLED, "gone"))
                   .Is(base::kCanceled));
}

}  // namespace
