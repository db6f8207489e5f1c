#include "base/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace base {
namespace {

TEST(Random, FillsEveryByte) {
  EXPECT_TRUE(FillSystemRandom({}));
  std::array<std::uint8_t, 32> first{};
  std::array<std::uint8_t, 32> second{};
  ASSERT_TRUE(FillSystemRandom(first));
  ASSERT_TRUE(FillSystemRandom(second));
  // Two draws of 256 bits are equal, or all zero, only when the generator is broken.
  EXPECT_NE(first, second);
  EXPECT_NE(first, (std::array<std::uint8_t, 32>{}));
}

}  // namespace
}  // namespace base
