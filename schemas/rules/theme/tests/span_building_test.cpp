#include "schemas/rules/theme/span_building.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace rules::theme {
namespace {

using Triple = std::tuple<std::uint32_t, std::uint32_t, std::string>;

Span MakeSpan(std::uint32_t start, std::uint32_t length, std::string kind) {
  Span span;
  span.set_start_utf8(start);
  span.set_length_utf8(length);
  span.set_kind(std::move(kind));
  return span;
}

std::vector<Triple> Triples(const std::vector<Span>& spans) {
  std::vector<Triple> out;
  for (const Span& s : spans) out.emplace_back(s.start_utf8(), s.length_utf8(), s.kind());
  return out;
}

// `count` one-byte spans two bytes apart; every `punctuation_every`-th is punctuation.
std::vector<Span> ManySpans(std::size_t count, std::size_t punctuation_every) {
  std::vector<Span> spans;
  for (std::size_t i = 0; i < count; ++i) {
    const bool punctuation = punctuation_every != 0 && i % punctuation_every == 0;
    spans.push_back(
        MakeSpan(static_cast<std::uint32_t>(2 * i), 1, punctuation ? "punctuation" : "name"));
  }
  return spans;
}

TEST(CapSpans, DropsPunctuationOnlyAboveTheLimit) {
  // Exactly at the limit nothing changes, punctuation included.
  EXPECT_EQ(CapSpans(ManySpans(kMaxSpans, 10)).size(), kMaxSpans);

  // One over: every punctuation span goes, the rest stays in order.
  const auto dropped = CapSpans(ManySpans(kMaxSpans + 1, 10));
  EXPECT_EQ(dropped.size(), kMaxSpans + 1 - (kMaxSpans / 10 + 1));
  for (const Span& span : dropped) EXPECT_EQ(span.kind(), "name");
  EXPECT_EQ(dropped.front().start_utf8(), 2u);

  // Still too many without punctuation: the spans with the smallest starts stay.
  auto shuffled = ManySpans(kMaxSpans + 100, 1000);
  std::reverse(shuffled.begin(), shuffled.end());
  const auto cut = CapSpans(shuffled);
  ASSERT_EQ(cut.size(), kMaxSpans);
  EXPECT_EQ(cut.front().start_utf8(), 2u);  // the span at 0 was punctuation
  EXPECT_EQ(cut.back().start_utf8(), 2u * kMaxSpans + 2 * (kMaxSpans / 1000));
}

TEST(FlattenCaptures, InnermostWinsAndEnclosingFillsGaps) {
  struct Case {
    const char* name;
    std::vector<Capture> captures;
    std::vector<Triple> want;
  };
  const Case cases[] = {
      {"nested",
       {{0, 10, "literal.string", 0}, {3, 5, "literal.string.escape", 1}},
       {{0, 3, "literal.string"}, {3, 2, "literal.string.escape"}, {5, 5, "literal.string"}}},
      {"nested twice, given inner first",
       {{4, 5, "c", 2}, {2, 8, "b", 1}, {0, 10, "a", 0}},
       {{0, 2, "a"}, {2, 2, "b"}, {4, 1, "c"}, {5, 3, "b"}, {8, 2, "a"}}},
      {"same range keeps earliest pattern",
       {{0, 4, "name.function", 7}, {0, 4, "name.variable", 3}, {0, 4, "name", 5}},
       {{0, 4, "name.variable"}}},
      {"inner sharing the start", {{0, 6, "a", 0}, {0, 2, "b", 1}}, {{0, 2, "b"}, {2, 4, "a"}}},
      {"inner sharing the end", {{0, 6, "a", 0}, {4, 6, "b", 1}}, {{0, 4, "a"}, {4, 2, "b"}}},
      {"disjoint and empty",
       {{5, 7, "b", 0}, {0, 2, "a", 0}, {3, 3, "empty", 0}, {9, 4, "backwards", 0}},
       {{0, 2, "a"}, {5, 2, "b"}}},
      {"crossing: the later start wins the shared bytes",
       {{0, 6, "a", 0}, {4, 9, "b", 0}},
       {{0, 4, "a"}, {4, 5, "b"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Triples(FlattenCaptures(c.captures)), c.want) << c.name;
  }
}

TEST(SpliceSpans, HeredocBodyReplacesShellSpans) {
  // cat <<EOF\nprint("hi")\nEOF : the body spans bytes 10 to 22.
  const std::vector<Span> shell = {MakeSpan(0, 3, "name.builtin"), MakeSpan(4, 5, "operator"),
                                   MakeSpan(10, 13, "literal.string.heredoc"),
                                   MakeSpan(23, 3, "literal.string.delimiter")};
  const std::vector<Span> python = {MakeSpan(0, 5, "name.builtin"),
                                    MakeSpan(6, 4, "literal.string.double"),
                                    MakeSpan(11, 9, "comment")};  // reaches past the body
  const std::vector<Triple> want = {{0, 3, "name.builtin"},
                                    {4, 5, "operator"},
                                    {10, 5, "name.builtin"},
                                    {16, 4, "literal.string.double"},
                                    {21, 1, "comment"},
                                    {22, 1, "literal.string.heredoc"},
                                    {23, 3, "literal.string.delimiter"}};
  EXPECT_EQ(Triples(SpliceSpans(shell, 10, 22, python)), want);
}

TEST(TruncateSourceText, FitsTheNoteAndCutsOnACharacterBoundary) {
  EXPECT_EQ(TruncateSourceText("short"), "short");
  const std::string exact(kMaxSourceBytes, 'a');
  EXPECT_EQ(TruncateSourceText(exact), exact);

  // 40,000 ASCII bytes then "é" repeatedly: 90,000 bytes, 65,000 characters.
  std::string text(40000, 'a');
  while (text.size() < 90000) text += "\xC3\xA9";
  ASSERT_EQ(base::CountCodePoints(text), 65000u);
  const std::string cut = TruncateSourceText(text);
  EXPECT_LE(cut.size(), kMaxSourceBytes);
  const std::size_t note_at = cut.find("\n\n[Truncated source:");
  ASSERT_NE(note_at, std::string::npos);
  // The kept part is a prefix of the text that ends on a boundary, and the note is at most one
  // byte short of filling the limit (a two-byte character may not fit).
  EXPECT_EQ(text.compare(0, note_at, cut, 0, note_at), 0);
  EXPECT_TRUE(base::IsCodePointBoundary(text, note_at));
  EXPECT_GE(cut.size(), kMaxSourceBytes - 1);
  const std::size_t kept_chars = base::CountCodePoints(std::string_view(text).substr(0, note_at));
  EXPECT_EQ(cut.substr(note_at),
            "\n\n[Truncated source: original 90000 bytes (65000 characters); omitted " +
                std::to_string(90000 - note_at) + " bytes (" + std::to_string(65000 - kept_chars) +
                " characters).]");
}

TEST(TruncateSourceText, GoldenForAsciiText) {
  const std::string text(70000, 'x');
  const std::string note =
      "\n\n[Truncated source: original 70000 bytes (70000 characters); omitted 4564 bytes (4564 "
      "characters).]";
  const std::string cut = TruncateSourceText(text);
  EXPECT_EQ(cut, std::string(65536 - note.size(), 'x') + note);
  EXPECT_EQ(cut.size(), kMaxSourceBytes);
}

}  // namespace
}  // namespace rules::theme
