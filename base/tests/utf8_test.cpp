#include "base/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace base {
namespace {

constexpr const char* kR = "\xef\xbf\xbd";  // U+FFFD

TEST(Utf8, DecodesCodePointsAndInvalidBytes) {
  struct Case {
    std::string text;
    char32_t value;
    std::size_t width;
  };
  const Case cases[] = {
      {"a", U'a', 1},
      {"\xC3\xA9", 0xE9, 2},
      {"\xE2\x82\xAC", 0x20AC, 3},
      {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xEF\xBF\xBD", 0xFFFD, 3},      // a real U+FFFD is three bytes
      {"\x80", 0xFFFD, 1},              // a stray continuation byte
      {"\xC3", 0xFFFD, 1},              // truncated
      {"\xC0\xAF", 0xFFFD, 1},          // overlong
      {"\xED\xA0\x80", 0xFFFD, 1},      // a surrogate
      {"\xF4\x90\x80\x80", 0xFFFD, 1},  // above U+10FFFF
      {"\xE2\x28\xA1", 0xFFFD, 1},      // a lead, then a byte that does not continue it
  };
  for (const Case& c : cases) {
    const CodePoint decoded = DecodeCodePoint(c.text, 0);
    EXPECT_EQ(decoded.value, c.value) << c.text;
    EXPECT_EQ(decoded.width, c.width) << c.text;
  }
}

TEST(Utf8, CodePointBoundariesCountEveryByteOfMultiByteCharacters) {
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

TEST(Utf8, InvalidBytesAreCodePointsOfTheirOwn) {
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

  const std::string short_text = "a\xFF\xC3";  // a stray byte and a truncated sequence
  EXPECT_EQ(CountCodePoints(short_text), 3u);
  EXPECT_EQ(FirstCodePoints(short_text, 2), "a\xFF");
  EXPECT_EQ(CountCodePoints("\xFF\xFE"), 2u);
}

TEST(Utf8, FirstAndLastCodePointsNeverCutACharacter) {
  EXPECT_EQ(CountCodePoints(""), 0u);
  EXPECT_EQ(CountCodePoints("abc"), 3u);
  EXPECT_EQ(CountCodePoints("é😀"), 2u);
  EXPECT_EQ(FirstCodePoints("é😀x", 2), "é😀");
  EXPECT_EQ(FirstCodePoints("é😀x", 1), "é");
  EXPECT_EQ(FirstCodePoints("ab", 5), "ab");
  EXPECT_EQ(FirstCodePoints("ab", 0), "");

  EXPECT_EQ(LastCodePoints("xé😀", 2), "é😀");
  EXPECT_EQ(LastCodePoints("xé😀", 1), "😀");
  EXPECT_EQ(LastCodePoints("ab", 5), "ab");
  EXPECT_EQ(LastCodePoints("ab", 0), "");
  // Invalid bytes count one each, also when a lead byte stands right before a character.
  EXPECT_EQ(LastCodePoints("a\xF0\xC3\xA9\x80", 3), "\xF0\xC3\xA9\x80");
  EXPECT_EQ(LastCodePoints("a\xF0\xC3\xA9\x80", 2), "\xC3\xA9\x80");
}

TEST(Utf8, CutWithEllipsisCountsCodePointsNotBytes) {
  const std::string e_acute = "\u00E9";  // two bytes
  std::string exactly;
  for (int i = 0; i < 300; ++i) exactly += e_acute;
  EXPECT_EQ(CutWithEllipsis(exactly, 300), exactly);

  const std::string longer = exactly + "x";
  const std::string cut = CutWithEllipsis(longer, 300);
  EXPECT_EQ(CountCodePoints(cut), 300u);
  EXPECT_EQ(cut, exactly.substr(0, 299 * 2) + "…");
}

TEST(Utf8, ValidityAndTheTwoWaysOfReplacingInvalidBytes) {
  const std::string r = kR;
  struct Case {
    std::string bytes;
    std::string each_byte;         // ReplaceInvalidUtf8Bytes
    std::string each_subsequence;  // ReplaceInvalidUtf8Subsequences
  };
  const Case cases[] = {
      {"plain {\"a\":1}", "plain {\"a\":1}", "plain {\"a\":1}"},
      {"caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80"},
      {std::string("nul\0inside", 10), std::string("nul\0inside", 10),
       std::string("nul\0inside", 10)},
      {"\xff", r, r},
      {"caf\xe9", "caf" + r, "caf" + r},
      {"a\x80"
       "b",
       "a" + r + "b", "a" + r + "b"},
      {"\xe2\x82", r + r, r},                      // truncated at the end
      {"\xe2\x28\xa1", r + "(" + r, r + "(" + r},  // a lead, then a byte that does not continue it
      {"\xf0\x80\x80", r + r + r, r + r + r},      // overlong four-byte form
      {"\xed\xa0\x80", r + r + r, r + r + r},      // a surrogate
      {"\xc0\xaf", r + r, r + r},                  // overlong two-byte form
      {"\xf4\x90\x80\x80", r + r + r + r, r + r + r + r},  // above U+10FFFF
      {"\xf0\x9f\x98", r + r + r, r},                      // three of four bytes
      {"\xf0\x9f\x98"
       "x",
       r + r + r + "x", r + "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUtf8(c.bytes), c.each_byte == c.bytes) << c.bytes;
    EXPECT_EQ(ReplaceInvalidUtf8Bytes(c.bytes), c.each_byte) << c.bytes;
    EXPECT_EQ(ReplaceInvalidUtf8Subsequences(c.bytes), c.each_subsequence) << c.bytes;
    EXPECT_TRUE(IsValidUtf8(ReplaceInvalidUtf8Bytes(c.bytes)));
  }
}

}  // namespace
}  // namespace base
