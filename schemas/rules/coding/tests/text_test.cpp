#include "rules/coding/text.h"

#include <gtest/gtest.h>

#include <string>

namespace rules::coding {
namespace {

TEST(Text, TrimAndCollapseTreatUnicodeSpaceAsSpace) {
  // No-break space and an ideographic space around, a line break and a tab inside.
  const std::string text = "\u00A0 fix\tthe \n\n bug\u3000";
  EXPECT_EQ(TrimSpace(text), "fix\tthe \n\n bug");
  EXPECT_EQ(CollapseSpace(text), "fix the bug");
  EXPECT_TRUE(IsBlank(" \u2003\n"));
  EXPECT_FALSE(IsBlank(" x "));
}

TEST(Text, CutCountsCodePointsNotBytes) {
  const std::string e_acute = "\u00E9";  // two bytes
  std::string exactly;
  for (int i = 0; i < 300; ++i) exactly += e_acute;
  EXPECT_EQ(CutWithEllipsis(exactly, 300), exactly);

  const std::string longer = exactly + "x";
  const std::string cut = CutWithEllipsis(longer, 300);
  EXPECT_EQ(CodePointCount(cut), 300u);
  EXPECT_EQ(cut, exactly.substr(0, 299 * 2) + "…");
}

TEST(Text, InvalidBytesCountAsOneCodePointAndAreKept) {
  const std::string text = "a\xFF\xC3";  // a stray byte and a truncated sequence
  EXPECT_EQ(CodePointCount(text), 3u);
  EXPECT_EQ(FirstCodePoints(text, 2), "a\xFF");
  EXPECT_EQ(TrimSpace(" \xFF "), "\xFF");
}

}  // namespace
}  // namespace rules::coding
