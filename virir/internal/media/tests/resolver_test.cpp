#include "virir/internal/media/resolver.h"

#include <gtest/gtest.h>

#include "virir/internal/media/tests/media_server.h"

namespace media {
namespace {

TEST(ResolverTest, AsksOncePerIdAndAgainAfterAFailure) {
  testing::MediaServer server;
  base::Context ctx;
  Resolver resolver(&server.Service());

  // Not there yet: the failure is returned and not remembered.
  auto missing = resolver.Resolve(ctx, "m1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(server.DownloadCalls(), 1u);

  server.Serve("m1", "bytes", "image/png");
  for (int i = 0; i < 3; ++i) {
    auto resolved = resolver.Resolve(ctx, "m1");
    ASSERT_TRUE(resolved) << resolved.error().message();
    EXPECT_EQ(*resolved->Data, "bytes");
    EXPECT_EQ(resolved->MimeType, "image/png");
  }
  EXPECT_EQ(server.DownloadCalls(), 2u);

  // Another resolver (another request) asks again.
  Resolver other(&server.Service());
  ASSERT_TRUE(other.Resolve(ctx, "m1"));
  EXPECT_EQ(server.DownloadCalls(), 3u);
}

TEST(ResolverTest, WithoutAServiceFails) {
  Resolver resolver(nullptr);
  auto resolved = resolver.Resolve(base::Context(), "m1");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().message(), "media resolver: no media service configured");
}

}  // namespace
}  // namespace media
