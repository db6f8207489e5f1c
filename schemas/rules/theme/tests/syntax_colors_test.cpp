#include "schemas/rules/theme/syntax_colors.h"

#include <gtest/gtest.h>

#include <set>

#include "schemas/rules/theme/theme_color.h"
#include "schemas/rules/theme/token_kinds.h"

namespace rules::theme {
namespace {

using common::v1::ThemeSyntaxColors;

// Each colour's red component names it, so a test can tell which one was chosen.
ThemeSyntaxColors Palette() {
  ThemeSyntaxColors colors;
  *colors.mutable_plain() = MakeColor(0.01, 0, 0);
  *colors.mutable_keyword() = MakeColor(0.02, 0, 0);
  *colors.mutable_type() = MakeColor(0.03, 0, 0);
  *colors.mutable_string() = MakeColor(0.04, 0, 0);
  *colors.mutable_number() = MakeColor(0.05, 0, 0);
  *colors.mutable_comment() = MakeColor(0.06, 0, 0);
  auto& detailed = *colors.mutable_detailed();
  detailed["name"] = MakeColor(0.10, 0, 0);
  detailed["name.function"] = MakeColor(0.11, 0, 0);
  detailed["keyword.constant"] = MakeColor(0.12, 0, 0);
  detailed["literal.string.escape"] = MakeColor(0.13, 0, 0);
  return colors;
}

TEST(TokenColor, LongestDottedPrefixThenGeneralRules) {
  const ThemeSyntaxColors colors = Palette();
  const std::pair<const char*, double> cases[] = {
      // Entries of `detailed`, by the longest prefix that has one; they win over the fields.
      {"name.function", 0.11},
      {"name.function.magic", 0.11},
      {"name.function.method", 0.11},
      {"name.variable.parameter", 0.10},
      {"name.class", 0.10},  // "name" is in `detailed`, so the type rule never runs
      {"name.type", 0.10},
      {"keyword.constant", 0.12},
      {"literal.string.escape", 0.13},
      {"  name.function\t", 0.11},  // trimmed first
      // No entry: the whole kind decides.
      {"literal.string.double", 0.04},
      {"literal.string", 0.04},
      {"literal.stringy", 0.04},  // a plain text prefix
      {"literal.number.float", 0.05},
      {"literal", 0.01},
      {"literal.date", 0.01},
      {"comment.preproc.file", 0.06},
      {"keyword.type", 0.03},
      {"keyword.declaration", 0.02},
      {"keyword", 0.02},
      {"operator", 0.01},
      {"error", 0.01},
      {"Keyword", 0.01},  // kinds are case-sensitive
      {"", 0.01},
      {"   ", 0.01},
      {".", 0.01},
  };
  for (const auto& [kind, red] : cases) {
    EXPECT_DOUBLE_EQ(TokenColor(colors, kind).red(), red) << '"' << kind << '"';
  }
}

TEST(TokenColor, TypeRulesWithoutDetailedEntries) {
  ThemeSyntaxColors colors = Palette();
  colors.mutable_detailed()->clear();
  EXPECT_DOUBLE_EQ(TokenColor(colors, "name.type").red(), 0.03);
  EXPECT_DOUBLE_EQ(TokenColor(colors, "name.class").red(), 0.03);
  EXPECT_DOUBLE_EQ(TokenColor(colors, "name.types").red(), 0.01);  // only "name.type" itself
  EXPECT_DOUBLE_EQ(TokenColor(colors, "name.function").red(), 0.01);
  // An absent field reads as all components 0.
  colors.clear_comment();
  EXPECT_DOUBLE_EQ(TokenColor(colors, "comment").red(), 0);
  EXPECT_DOUBLE_EQ(TokenColor(colors, "comment").alpha(), 0);
}

TEST(TokenKinds, VocabularyIsDistinct) {
  std::set<std::string_view> kinds(kLexerTokenKinds.begin(), kLexerTokenKinds.end());
  kinds.insert(kGrammarOnlyTokenKinds.begin(), kGrammarOnlyTokenKinds.end());
  EXPECT_EQ(kinds.size(), 91u);
  EXPECT_TRUE(IsKnownTokenKind("comment.doc"));
  EXPECT_TRUE(IsKnownTokenKind("literal.number.integerLong"));
  EXPECT_FALSE(IsKnownTokenKind("literal.number.integerlong"));
}

TEST(ColorsOfDiffLine, AddedAndRemovedLinesGetABackground) {
  common::v1::ThemeDiffColors diff;
  *diff.mutable_added() = MakeColor(0, 1, 0);
  *diff.mutable_added_background() = MakeColor(0, 0.2, 0);
  *diff.mutable_removed() = MakeColor(1, 0, 0);
  const auto added = ColorsOfDiffLine(diff, ClassifyDiffLine("+x"));
  EXPECT_EQ(added.text, &diff.added());
  EXPECT_EQ(added.background, &diff.added_background());
  const auto removed = ColorsOfDiffLine(diff, ClassifyDiffLine("-x"));
  EXPECT_EQ(removed.text, &diff.removed());
  EXPECT_EQ(removed.background, &diff.removed_background());
  const auto header = ColorsOfDiffLine(diff, ClassifyDiffLine("+++ b/x"));
  EXPECT_EQ(header.text, &diff.context());
  EXPECT_EQ(header.background, nullptr);
}

}  // namespace
}  // namespace rules::theme
