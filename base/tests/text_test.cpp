#include "base/text.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

TEST(Text, TrimSpaceRemovesUnicodeWhiteSpaceOnly) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"  a b  ", "a b"},
      {" \t\n Go \r\n", "Go"},
      {"\u00A0x\u3000", "x"},  // no-break and ideographic spaces
      {"\u2003\u200Ax\u2028", "x"},
      {"\u0085x\u1680", "x"},
      {"\u200Bx", "\u200Bx"},  // zero-width space is not white space
      {"é ", "é"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xC2", "\xC2"},  // a truncated sequence is not white space
      {" \x80", "\x80"},
      {"\xFF ", "\xFF"},
      {" \xFF ", "\xFF"},
      {"a\x80\xE2\x80\xA8", "a\x80"},  // U+2028 right after an invalid byte
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.out) << c.in;
  EXPECT_TRUE(IsBlank(" \u00A0 "));
  EXPECT_TRUE(IsBlank(" \u2003\n"));
  EXPECT_TRUE(IsBlank(""));
  EXPECT_FALSE(IsBlank(" . "));
  EXPECT_FALSE(IsBlank(" x "));
}

TEST(Text, CollapseSpaceTreatsUnicodeSpaceAsSpace) {
  // No-break space and an ideographic space around, a line break and a tab inside.
  const std::string text = "\u00A0 fix\tthe \n\n bug\u3000";
  EXPECT_EQ(TrimSpace(text), "fix\tthe \n\n bug");
  EXPECT_EQ(CollapseSpace(text), "fix the bug");
  EXPECT_EQ(CollapseSpace(" \xFF  \xFE "), "\xFF \xFE");
  EXPECT_EQ(CollapseSpace(" \t "), "");
}

TEST(Text, TrimAsciiSpaceKeepsOtherWhiteSpace) {
  EXPECT_EQ(TrimAsciiSpace(" \t\n\v\f\rabc \r\n"), "abc");
  EXPECT_EQ(TrimAsciiSpace("\u00A0abc\u3000"), "\u00A0abc\u3000");
  EXPECT_EQ(TrimAsciiSpace("  "), "");
  EXPECT_TRUE(IsAsciiSpace('\v'));
  EXPECT_FALSE(IsAsciiSpace('\0'));
}

TEST(Text, HasControlCharacterAllowsTabAndLineFeedOnlyWhenAsked) {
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
      {"\x85", false, false},                                    // an invalid byte, not U+0085
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasControlCharacter(c.text, true), c.with_allowance) << c.text;
    EXPECT_EQ(HasControlCharacter(c.text, false), c.without_allowance) << c.text;
  }
}

TEST(Text, PrintableLineReplacesWhatCouldEndOrHideALineAndCuts) {
  const std::string r = "\uFFFD";
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain │ text ⚠️ é", "plain │ text ⚠️ é"},
      {"a\nb\rc\td\x1b[31me", "a" + r + "b" + r + "c" + r + "d" + r + "[31me"},
      {std::string("a\0b\x7f", 4), "a" + r + "b" + r},
      {"\xC2\x85\xE2\x80\xA8\xE2\x80\xA9", r + r + r},  // NEL, line and paragraph separators
      {"\xC2\xA0", "\xC2\xA0"},                         // a space, not a break
      {"bad\xff\xc3", "bad" + r + r},                   // invalid bytes
  };
  for (const auto& c : cases) EXPECT_EQ(PrintableLine(c.in), c.out) << c.in;

  const std::string at_bound(kMaxPrintedLine, 'x');
  EXPECT_EQ(PrintableLine(at_bound), at_bound);
  const std::string cut = PrintableLine(at_bound + "\n@@");
  EXPECT_EQ(cut, std::string(kMaxPrintedLine - 1, 'x') + "…");

  EXPECT_EQ(PrintableOutputLine("one\ntwo\n"), "one" + r + "two\n");
  EXPECT_EQ(PrintableOutputLine("one"), "one\n");
  EXPECT_EQ(PrintableOutputLine("one\n\n"), "one" + r + "\n");
}

TEST(Text, AsciiCaseLeavesOtherBytesAlone) {
  EXPECT_EQ(AsciiLower("Next_STEP é"), "next_step é");
  EXPECT_EQ(AsciiLower("\xC3\x89"), "\xC3\x89");  // É stays
  EXPECT_EQ(AsciiUpper("anthropic:api é"), "ANTHROPIC:API é");
  EXPECT_EQ(AsciiLower('Q'), 'q');
  EXPECT_EQ(AsciiLower('['), '[');  // the byte after Z
  EXPECT_EQ(AsciiLower('@'), '@');  // the byte before A

  EXPECT_TRUE(EqualsIgnoringAsciiCase("Claude-Opus", "claude-OPUS"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("claude", "claude "));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("\xC3\xA9", "\xC3\x89"));  // é and É differ
  EXPECT_TRUE(StartsWithIgnoringAsciiCase("Video/MP4", "video/"));
  EXPECT_FALSE(StartsWithIgnoringAsciiCase("vid", "video/"));
  EXPECT_TRUE(EndsWithIgnoringAsciiCase("README.MD", ".md"));
  EXPECT_FALSE(EndsWithIgnoringAsciiCase("md", ".md"));
}

}  // namespace
}  // namespace base
