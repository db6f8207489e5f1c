#include "base/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace base {
namespace {

TEST(Hex, EncodesInLowerCaseAndReadsEitherCase) {
  const std::array<std::uint8_t, 5> bytes{0x00, 0x0f, 0xa5, 0xf0, 0xff};
  EXPECT_EQ(HexEncode(bytes), "000fa5f0ff");
  EXPECT_EQ(HexEncode({}), "");
  EXPECT_EQ(HexDigitValue('0'), 0);
  EXPECT_EQ(HexDigitValue('9'), 9);
  EXPECT_EQ(HexDigitValue('a'), 10);
  EXPECT_EQ(HexDigitValue('F'), 15);
  for (char c : {'g', 'G', '/', ':', '@', '`', ' ', '\0'}) EXPECT_EQ(HexDigitValue(c), -1) << c;
}

}  // namespace
}  // namespace base
