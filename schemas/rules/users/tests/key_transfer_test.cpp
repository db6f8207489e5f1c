#include "schemas/rules/users/key_transfer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "schemas/rules/users/tests/sealed_fixture.h"

namespace rules::users {
namespace {

using namespace std::chrono_literals;
using grpc::StatusCode;

TEST(KeyTransfer, TransferIdsAre22Base64UrlCharacters) {
  std::array<std::uint8_t, 16> zeros{};
  EXPECT_EQ(TransferIdFrom(zeros), "AAAAAAAAAAAAAAAAAAAAAA");
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xff);
  EXPECT_EQ(TransferIdFrom(ones), "_____________________w");
  std::array<std::uint8_t, 16> mixed{0xfb, 0xef, 0xbe};
  EXPECT_EQ(TransferIdFrom(mixed).substr(0, 4), "----");

  const std::string made = NewTransferId([](std::span<std::uint8_t> out) {
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<std::uint8_t>(i * 37);
  });
  EXPECT_EQ(made.size(), kTransferIdLength);
  EXPECT_TRUE(IsTransferId(made));
}

TEST(KeyTransfer, AcceptsTransferIdsOfBase64UrlText) {
  EXPECT_TRUE(IsTransferId("AAAAAAAAAAAAAAAAAAAAAA"));
  EXPECT_TRUE(IsTransferId("a"));
  EXPECT_TRUE(IsTransferId(std::string(128, 'x')));
  EXPECT_FALSE(IsTransferId(""));
  EXPECT_FALSE(IsTransferId(std::string(129, 'x')));
  EXPECT_FALSE(IsTransferId("abc+def"));
  EXPECT_FALSE(IsTransferId("abc/def"));
  EXPECT_FALSE(IsTransferId("abc=="));
  EXPECT_FALSE(IsTransferId("abc\ndef"));
  EXPECT_FALSE(IsTransferId("../etc"));
}

TEST(KeyTransfer, CreateRequestNeedsAnIdAndASealedKeyring) {
  auto request = CreateTransferRequest("AAAAAAAAAAAAAAAAAAAAAA", testing::SealedKeyring());
  ASSERT_TRUE(request);
  EXPECT_EQ(request->transfer_id(), "AAAAAAAAAAAAAAAAAAAAAA");
  EXPECT_TRUE(request->has_keyring());
  EXPECT_FALSE(CreateTransferRequest("", testing::SealedKeyring()));
  EXPECT_FALSE(CreateTransferRequest("abc", common::v1::SealedContent()));
}

TEST(KeyTransfer, CodeStaysOnScreenUntilExpiryOr120Seconds) {
  const auto arrived = std::chrono::system_clock::time_point(1'700'000'000s);
  ::users::v1::CreateContentKeyTransferResponse no_expiry;
  EXPECT_EQ(TransferCodeShownUntil(no_expiry, arrived), arrived + 120s);

  ::users::v1::CreateContentKeyTransferResponse with_expiry;
  with_expiry.mutable_expires_at()->set_seconds(1'700'000'300);
  with_expiry.mutable_expires_at()->set_nanos(500'000'000);
  EXPECT_EQ(TransferCodeShownUntil(with_expiry, arrived), arrived + 300s + 500ms);

  // A time at the edge of what a timestamp can hold does not overflow the clock.
  ::users::v1::CreateContentKeyTransferResponse far;
  far.mutable_expires_at()->set_seconds(253'402'300'799);
  EXPECT_EQ(TransferCodeShownUntil(far, arrived), std::chrono::system_clock::time_point::max());
  far.mutable_expires_at()->set_seconds(INT64_MIN);
  EXPECT_EQ(TransferCodeShownUntil(far, arrived), std::chrono::system_clock::time_point::min());
}

TEST(KeyTransfer, ClaimAsksAgainOnlyWhileTheTransferIsNotFound) {
  ::users::v1::ClaimContentKeyTransferResponse claimed;
  *claimed.mutable_keyring() = testing::SealedKeyring();
  const ::users::v1::ClaimContentKeyTransferResponse empty;
  EXPECT_EQ(ClassifyClaim(StatusCode::OK, claimed), ClaimOutcome::kClaimed);
  EXPECT_EQ(ClassifyClaim(StatusCode::OK, empty), ClaimOutcome::kFailed);
  EXPECT_EQ(ClassifyClaim(StatusCode::NOT_FOUND, empty), ClaimOutcome::kNotCreatedYet);
  EXPECT_EQ(ClassifyClaim(StatusCode::PERMISSION_DENIED, empty), ClaimOutcome::kFailed);
  EXPECT_EQ(ClassifyClaim(StatusCode::UNAVAILABLE, empty), ClaimOutcome::kFailed);
}

}  // namespace
}  // namespace rules::users
