#include "virir/internal/networking/zeru/media_byte_cache.h"

#include <gtest/gtest.h>

namespace zeru {
namespace {

ResolvedMedia Media(std::size_t length, std::string type = "image/png") {
  return {ShareBytes(std::string(length, 'x')), std::move(type)};
}

TEST(MediaByteCache, BoundsTheByteSum) {
  // The process's 150 MiB bound in small: 100 + 60 evicts the first; 151 alone is never cached.
  mediaByteCache cache(150);
  cache.put("first", Media(100));
  cache.put("second", Media(60));
  EXPECT_FALSE(cache.get("first"));
  EXPECT_TRUE(cache.get("second"));
  EXPECT_EQ(cache.size(), 60);

  cache.put("huge", Media(151));
  EXPECT_FALSE(cache.get("huge"));
  EXPECT_TRUE(cache.get("second"));
  EXPECT_EQ(cache.size(), 60);

  cache.put("exact", Media(150));
  EXPECT_TRUE(cache.get("exact"));
  EXPECT_FALSE(cache.get("second"));
  EXPECT_EQ(cache.size(), 150);

  cache.put("absent", ResolvedMedia{nullptr, "image/png"});
  EXPECT_FALSE(cache.get("absent"));
}

TEST(MediaByteCache, DropsTheLeastRecentlyUsed) {
  mediaByteCache cache(100);
  cache.put("a", Media(40));
  cache.put("b", Media(40));
  ASSERT_TRUE(cache.get("a"));  // now b is the oldest
  cache.put("c", Media(40));
  EXPECT_TRUE(cache.get("a"));
  EXPECT_FALSE(cache.get("b"));
  EXPECT_TRUE(cache.get("c"));

  // Replacing an entry takes the old length off the sum.
  cache.put("a", Media(10, "text/plain"));
  EXPECT_EQ(cache.size(), 50);
  EXPECT_EQ(cache.get("a")->MimeType, "text/plain");
}

TEST(MediaByteCache, SharesTheBytes) {
  mediaByteCache cache(100);
  const ResolvedMedia media = Media(10);
  cache.put("a", media);
  const auto got = cache.get("a");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Data.get(), media.Data.get());
  EXPECT_EQ(got->MimeType, "image/png");
}

}  // namespace
}  // namespace zeru
