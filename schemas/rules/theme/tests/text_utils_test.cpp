#include "rules/theme/text_utils.h"

#include <gtest/gtest.h>

namespace rules::theme {
namespace {

TEST(CodePointBoundary, CountsEveryByteOfMultiByteCharacters) {
  // "a", "é" (2 bytes), "€" (3 bytes), an emoji (4 bytes), "b".
  const std::string text =
      "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"
      "b";
  ASSERT_EQ(text.size(), 11u);
  const bool expected[] = {true, true,  false, true,  false, false,
                           true, false, false, false, true,  true};
  for (std::size_t pos = 0; pos <= text.size(); ++pos) {
    EXPECT_EQ(IsCodePointBoundary(text, pos), expected[pos]) << "at " << pos;
  }
  EXPECT_FALSE(IsCodePointBoundary(text, text.size() + 1));
  EXPECT_EQ(CountCodePoints(text), 5u);
  EXPECT_EQ(BoundaryAtOrBefore(text, 8), 6u);
  EXPECT_EQ(BoundaryAtOrBefore(text, 10), 10u);
  EXPECT_EQ(BoundaryAtOrBefore(text, 99), text.size());
}

TEST(CodePointBoundary, InvalidBytesAreCodePointsOfTheirOwn) {
  // A stray continuation byte, a lead byte without its continuation, an overlong "/", and an
  // encoded surrogate: every byte is its own code point.
  const std::string text =
      "\x80"
      "a\xC3"
      "b\xC0\xAF\xED\xA0\x80";
  for (std::size_t pos = 0; pos <= text.size(); ++pos) {
    EXPECT_TRUE(IsCodePointBoundary(text, pos)) << "at " << pos;
  }
  EXPECT_EQ(CountCodePoints(text), text.size());
}

TEST(TrimSpace, RemovesUnicodeWhiteSpaceOnly) {
  EXPECT_EQ(TrimSpace(" \t\n Go \r\n"), "Go");
  EXPECT_EQ(TrimSpace("\xC2\xA0x\xE3\x80\x80"), "x");  // no-break and ideographic spaces
  EXPECT_EQ(TrimSpace("\xC3\xA9"), "\xC3\xA9");
  EXPECT_EQ(TrimSpace(" \t "), "");
  EXPECT_EQ(TrimSpace("\xFF "), "\xFF");
}

TEST(HasControlCharacter, TabAndLineFeedAreAllowedOnlyWhenAsked) {
  struct Case {
    std::string text;
    bool with_allowance;
    bool without_allowance;
  };
  const Case cases[] = {
      {"plain │ text", false, false}, {"a\tb\nc", false, true},
      {"a\rb", true, true},           {std::string("a\0b", 3), true, true},
      {"\x7F", true, true},           {"\xC2\x85", true, true},  // U+0085, a C1 control
      {"\xC2\xA0", false, false},                                // U+00A0 is not a control
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasControlCharacter(c.text, true), c.with_allowance) << c.text;
    EXPECT_EQ(HasControlCharacter(c.text, false), c.without_allowance) << c.text;
  }
}

}  // namespace
}  // namespace rules::theme
