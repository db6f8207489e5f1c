#include "schemas/rules/artifacts/diff_syntax.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "schemas/rules/artifacts/diff_parse.h"

namespace rules::artifacts {
namespace {

using common::v1::DiffLine;
using common::v1::SyntaxTokenSpan;

SyntaxTokenSpan Span(uint32_t start, uint32_t length, std::string kind) {
  SyntaxTokenSpan span;
  span.set_start_utf8(start);
  span.set_length_utf8(length);
  span.set_kind(std::move(kind));
  return span;
}

std::vector<std::tuple<uint32_t, uint32_t, std::string>> Spans(const DiffLine& line) {
  std::vector<std::tuple<uint32_t, uint32_t, std::string>> out;
  for (const auto& span : line.spans()) {
    out.emplace_back(span.start_utf8(), span.length_utf8(), span.kind());
  }
  return out;
}

common::v1::DiffFile File(const std::string& hunk_lines) {
  return ParsePatch("diff --git a/x.go b/x.go\n" + hunk_lines).artifact.files(0);
}

TEST(DiffSyntaxTest, SideTexts) {
  const auto file = File("@@ -1,3 +1,3 @@\n a := 1\n-b := 2\n+b := 3\n c := \"x\n");
  const auto& hunk = file.hunks(0);
  EXPECT_EQ(HunkSideText(hunk, DiffSide::kOld), "a := 1\nb := 2\nc := \"x");
  EXPECT_EQ(HunkSideText(hunk, DiffSide::kNew), "a := 1\nb := 3\nc := \"x");
}

TEST(DiffSyntaxTest, SpansAreCutAtLineEndsAndMovedOntoLines) {
  auto file = File("@@ -1,2 +1,3 @@\n ab\n+cd\n+ef\n-gh\n");
  auto& hunk = *file.mutable_hunks(0);
  // New side "ab\ncd\nef": one span from "b" across two line feeds to "e".
  const std::vector<SyntaxTokenSpan> spans = {Span(1, 6, "literal.string"), Span(7, 1, "name")};
  ASSERT_TRUE(SetHunkSideSpans(hunk, DiffSide::kNew, spans));
  using T = std::tuple<uint32_t, uint32_t, std::string>;
  EXPECT_EQ(Spans(hunk.lines(0)), (std::vector<T>{{1, 1, "literal.string"}}));
  EXPECT_EQ(Spans(hunk.lines(1)), (std::vector<T>{{0, 2, "literal.string"}}));
  EXPECT_EQ(Spans(hunk.lines(2)), (std::vector<T>{{0, 1, "literal.string"}, {1, 1, "name"}}));
  EXPECT_TRUE(Spans(hunk.lines(3)).empty());  // removed: old side only

  // The old side does not colour context lines of a hunk that has added lines.
  ASSERT_TRUE(SetHunkSideSpans(hunk, DiffSide::kOld, std::vector{Span(0, 5, "comment")}));
  EXPECT_EQ(Spans(hunk.lines(0)), (std::vector<T>{{1, 1, "literal.string"}}));
  EXPECT_EQ(Spans(hunk.lines(3)), (std::vector<T>{{0, 2, "comment"}}));
}

TEST(DiffSyntaxTest, UnusableSpansAreRefusedWhole) {
  auto file = File("@@ -1 +1 @@\n-abc\n+abd\n");
  auto& hunk = *file.mutable_hunks(0);
  const std::vector<std::vector<SyntaxTokenSpan>> bad = {
      {Span(0, 2, "name"), Span(1, 1, "name")},  // overlap by one byte
      {Span(0, 4, "name")},                      // one byte past the end
      {Span(1, 0, "name")},                      // empty
      {Span(2, 1, "name"), Span(0, 1, "name")},  // out of order
  };
  for (const auto& spans : bad) {
    EXPECT_FALSE(SetHunkSideSpans(hunk, DiffSide::kNew, spans));
    EXPECT_EQ(hunk.lines(1).spans_size(), 0);
  }
  EXPECT_TRUE(SetHunkSideSpans(hunk, DiffSide::kNew, std::vector{Span(0, 3, "name")}));
}

TEST(DiffSyntaxTest, AddFileSyntax) {
  std::vector<std::string> asked;
  const DiffTokenizer tokenize =
      [&](std::string_view language,
          std::string_view text) -> std::optional<std::vector<SyntaxTokenSpan>> {
    asked.push_back(std::string(language) + ":" + std::string(text));
    if (text.starts_with("fail")) return std::nullopt;
    return std::vector{Span(0, 1, "keyword")};
  };
  // Only added lines: the old side is not tokenized and context takes new-side spans.
  auto added_only = File("@@ -1 +1,2 @@\n x\n+y\n");
  AddFileSyntax(added_only, "go", tokenize);
  EXPECT_EQ(added_only.language(), "go");
  EXPECT_EQ(asked, (std::vector<std::string>{"go:x\ny"}));
  EXPECT_EQ(added_only.hunks(0).lines(0).spans_size(), 1);

  // Only removed lines: context lines take old-side spans.
  asked.clear();
  auto removed_only = File("@@ -1,2 +1 @@\n x\n-y\n");
  AddFileSyntax(removed_only, "go", tokenize);
  EXPECT_EQ(asked, (std::vector<std::string>{"go:x\ny"}));
  EXPECT_EQ(removed_only.hunks(0).lines(0).spans_size(), 1);

  // A side whose tokenizing fails leaves its lines plain; the other side is still coloured.
  auto both = File("@@ -1 +1 @@\n-fail\n+ok\n");
  AddFileSyntax(both, "go", tokenize);
  EXPECT_EQ(both.hunks(0).lines(0).spans_size(), 0);
  EXPECT_EQ(both.hunks(0).lines(1).spans_size(), 1);

  // No language, or a binary file: nothing.
  auto unknown = File("@@ -1 +1 @@\n-a\n+b\n");
  AddFileSyntax(unknown, "", tokenize);
  EXPECT_EQ(unknown.language(), "");
  EXPECT_EQ(unknown.hunks(0).lines(1).spans_size(), 0);
}

}  // namespace
}  // namespace rules::artifacts
