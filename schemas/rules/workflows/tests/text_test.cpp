#include "rules/workflows/text.h"

#include <gtest/gtest.h>

namespace rules::workflows {
namespace {

TEST(TextTest, TrimSpace) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {"\u00A0x\u3000", "x"},
      {"\u2003\u200Ax\u2028", "x"},
      {"\u200Bx", "\u200Bx"},  // zero-width space is not white space
      {"é ", "é"},
      {"\xC2", "\xC2"},  // a truncated sequence is not white space
      {" \x80", "\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.out) << c.in;
  EXPECT_TRUE(IsBlank(" \u00A0 "));
  EXPECT_FALSE(IsBlank(" . "));
}

TEST(TextTest, CharactersAreCodePoints) {
  EXPECT_EQ(CharacterCount(""), 0u);
  EXPECT_EQ(CharacterCount("abc"), 3u);
  EXPECT_EQ(CharacterCount("é😀"), 2u);
  EXPECT_EQ(CharacterCount("\xFF\xFE"), 2u);
  EXPECT_EQ(TruncateCharacters("é😀x", 2), "é😀");
  EXPECT_EQ(TruncateCharacters("é😀x", 1), "é");
  EXPECT_EQ(TruncateCharacters("ab", 5), "ab");
  EXPECT_EQ(TruncateCharacters("ab", 0), "");
  EXPECT_EQ(AsciiLower("Next_STEP é"), "next_step é");
}

}  // namespace
}  // namespace rules::workflows
