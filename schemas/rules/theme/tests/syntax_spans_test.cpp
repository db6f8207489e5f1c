#include "schemas/rules/theme/syntax_spans.h"

#include <gtest/gtest.h>

#include <limits>

#include "schemas/rules/theme/fingerprint.h"
#include "schemas/rules/theme/render_source.h"

namespace rules::theme {
namespace {

using common::v1::RenderSource;
using common::v1::SyntaxArtifact;

struct SpanSpec {
  std::uint32_t start;
  std::uint32_t length;
  const char* kind = "keyword";
};

SyntaxArtifact MakeArtifact(std::string_view text, std::initializer_list<SpanSpec> spans) {
  SyntaxArtifact artifact;
  artifact.set_source_fingerprint(SourceFingerprint(text));
  artifact.set_language("go");
  for (const SpanSpec& s : spans) {
    auto* span = artifact.add_spans();
    span->set_start_utf8(s.start);
    span->set_length_utf8(s.length);
    span->set_kind(s.kind);
  }
  return artifact;
}

TEST(SourceFingerprint, IsPrefixedLowerCaseSha256) {
  EXPECT_EQ(SourceFingerprint(""),
            "sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(SourceFingerprint("abc"),
            "sha256:ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(CheckArtifact, AcceptsOrRefusesWholeArtifacts) {
  // "x := \"é\"" : the string token covers 4 bytes, the two bytes of "é" included.
  const std::string text = "x := \"\xC3\xA9\"";
  ASSERT_EQ(text.size(), 9u);
  struct Case {
    const char* name;
    SyntaxArtifact artifact;
    SpanProblem problem;
    int index;
  };
  SyntaxArtifact other_text = MakeArtifact("x := \"e\"", {{0, 1}});
  SyntaxArtifact upper_case = MakeArtifact(text, {});
  for (char& c : *upper_case.mutable_source_fingerprint()) c = static_cast<char>(std::toupper(c));
  const Case cases[] = {
      {"no spans", MakeArtifact(text, {}), SpanProblem::kNone, -1},
      {"string over multi-byte", MakeArtifact(text, {{0, 1}, {2, 2}, {5, 4}}), SpanProblem::kNone,
       -1},
      {"adjacent spans", MakeArtifact(text, {{0, 1}, {1, 1}}), SpanProblem::kNone, -1},
      {"ends at text end", MakeArtifact(text, {{8, 1}}), SpanProblem::kNone, -1},
      {"fingerprint of other text", other_text, SpanProblem::kFingerprintMismatch, -1},
      {"fingerprint in upper case", upper_case, SpanProblem::kFingerprintMismatch, -1},
      {"overlap by one byte", MakeArtifact(text, {{0, 3}, {2, 2}}), SpanProblem::kOverlap, 1},
      {"descending", MakeArtifact(text, {{5, 1}, {0, 1}}), SpanProblem::kOverlap, 1},
      {"one byte past end", MakeArtifact(text, {{8, 2}}), SpanProblem::kPastEnd, 0},
      {"starts past end", MakeArtifact(text, {{10, 0}}), SpanProblem::kPastEnd, 0},
      {"wraps round 32 bits",
       MakeArtifact(text, {{1, 1}, {std::numeric_limits<std::uint32_t>::max(), 3}}),
       SpanProblem::kPastEnd, 1},
      {"ends inside é", MakeArtifact(text, {{5, 2}}), SpanProblem::kSplitsCodePoint, 0},
      {"starts inside é", MakeArtifact(text, {{7, 2}}), SpanProblem::kSplitsCodePoint, 0},
  };
  for (const Case& c : cases) {
    const SpanCheck check = CheckArtifact(text, c.artifact);
    EXPECT_EQ(check.problem, c.problem) << c.name;
    EXPECT_EQ(check.span_index, c.index) << c.name;
  }
}

TEST(LayOutRuns, FillsGapsWithPlainTextAndSkipsEmptySpans) {
  const std::string text = "let x = 1;";
  const SyntaxArtifact artifact = MakeArtifact(
      text, {{0, 3, "keyword"}, {4, 0, "name"}, {4, 1, "name"}, {8, 1, "literal.number"}});
  ASSERT_TRUE(CheckArtifact(text, artifact).ok());
  const auto runs = LayOutRuns(text.size(), artifact.spans());
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> got;
  for (const auto& run : runs) got.emplace_back(run.start, run.length, std::string(run.kind));
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::string>> want = {
      {0, 3, "keyword"},        {3, 1, ""}, {4, 1, "name"}, {5, 3, ""},
      {8, 1, "literal.number"}, {9, 1, ""}};
  EXPECT_EQ(got, want);
  EXPECT_EQ(LayOutRuns(0, {}).size(), 0u);
}

TEST(UsableArtifact, OnlyCodeAndDiffSourcesWithAMatchingArtifact) {
  RenderSource source;
  source.set_kind("code");
  source.set_text("echo hi");
  EXPECT_EQ(UsableArtifact(source), nullptr);  // plain monospaced text
  *source.mutable_syntax_artifact() = MakeArtifact(source.text(), {{0, 4, "name.builtin"}});
  EXPECT_EQ(UsableArtifact(source), &source.syntax_artifact());
  source.set_kind("diff");
  EXPECT_NE(UsableArtifact(source), nullptr);
  for (const char* kind : {"markdown", "plainText", ""}) {
    source.set_kind(kind);
    EXPECT_EQ(UsableArtifact(source), nullptr) << kind;
    EXPECT_EQ(DrawModeOf(kind), DrawMode::kMarkdown) << kind;
  }
  source.set_kind("code");
  source.set_text("echo hi!");  // the artifact was made for the text before it changed
  EXPECT_EQ(UsableArtifact(source), nullptr);
}

TEST(DisplayLanguage, PrefersTheArtifactsLanguageTrimmedAndLowerCased) {
  RenderSource source;
  EXPECT_EQ(DisplayLanguage(source), "");
  source.set_language("");  // present and empty reads like absent
  EXPECT_TRUE(source.has_language());
  EXPECT_EQ(DisplayLanguage(source), "");
  source.set_language("  TypeScript\n");
  EXPECT_EQ(DisplayLanguage(source), "typescript");
  source.mutable_syntax_artifact()->set_language(" \t");
  EXPECT_EQ(DisplayLanguage(source), "typescript");
  source.mutable_syntax_artifact()->set_language(" TSX ");
  EXPECT_EQ(DisplayLanguage(source), "tsx");
}

TEST(ClassifyDiffLine, HeadersAreNotChanges) {
  EXPECT_EQ(ClassifyDiffLine("+added"), DiffLine::kAdded);
  EXPECT_EQ(ClassifyDiffLine("+"), DiffLine::kAdded);
  EXPECT_EQ(ClassifyDiffLine("++x"), DiffLine::kAdded);
  EXPECT_EQ(ClassifyDiffLine("+++ b/main.go"), DiffLine::kOther);
  EXPECT_EQ(ClassifyDiffLine("-removed"), DiffLine::kRemoved);
  EXPECT_EQ(ClassifyDiffLine("--- a/main.go"), DiffLine::kOther);
  EXPECT_EQ(ClassifyDiffLine(" context"), DiffLine::kOther);
  EXPECT_EQ(ClassifyDiffLine("@@ -1 +1 @@"), DiffLine::kOther);
  EXPECT_EQ(ClassifyDiffLine(""), DiffLine::kOther);
}

TEST(FileNames, MarkdownFilesIgnoreLetterCase) {
  EXPECT_EQ(FileSourceKind("README.md"), "markdown");
  EXPECT_EQ(FileSourceKind("NOTES.MD"), "markdown");
  EXPECT_EQ(FileSourceKind("guide.Md"), "markdown");
  EXPECT_EQ(FileSourceKind("guide.markdown"), "code");
  EXPECT_EQ(FileSourceKind("main.go"), "code");
  EXPECT_EQ(FileSourceKind("md"), "code");
  EXPECT_FALSE(WantsOpenedFileArtifact("README.MD"));
  EXPECT_FALSE(WantsOpenedFileArtifact("guide.MarkDown"));
  EXPECT_TRUE(WantsOpenedFileArtifact("main.go"));
  EXPECT_TRUE(WantsOpenedFileArtifact("notes.mdx"));
}

TEST(IsBlankText, WhiteSpaceOnlyGivesNoSource) {
  EXPECT_TRUE(IsBlankText(""));
  EXPECT_TRUE(IsBlankText(" \n\t\r\n"));
  EXPECT_FALSE(IsBlankText(" x "));
}

}  // namespace
}  // namespace rules::theme
