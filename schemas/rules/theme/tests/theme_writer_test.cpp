#include "schemas/rules/theme/theme_writer.h"

#include <gtest/gtest.h>

#include "schemas/rules/theme/markdown_sections.h"
#include "schemas/rules/theme/theme_color.h"

namespace rules::theme {
namespace {

TEST(BuildMarkdownTheme, StylesEverySectionFromTheRoleColours) {
  // Each role colour's red component names it.
  const MarkdownRoleColors roles{
      .text = MakeColor(0.01, 0, 0),
      .canvas = MakeColor(0.02, 0, 0),
      .heading = MakeColor(0.03, 0, 0),
      .link = MakeColor(0.04, 0, 0),
      .quote = MakeColor(0.05, 0, 0),
      .inline_code = MakeColor(0.06, 0, 0),
      .syntax_plain = MakeColor(0.07, 0, 0),
      .syntax_string = MakeColor(0.08, 0, 0),
      .code_background = MakeColor(0.09, 0, 0),
      .information = MakeColor(0.10, 0, 0),
  };
  const auto theme = BuildMarkdownTheme(roles);
  ASSERT_EQ(theme.sections().size(), kMarkdownSectionKeys.size());
  ASSERT_EQ(theme.terminal().sections().size(), kMarkdownSectionKeys.size());

  struct Want {
    const char* key;
    double foreground;
    double background;  // -1: none
    const char* flags;  // b bold, i italic, u underline, s struck through, m monospaced
  };
  const Want wants[] = {
      {"document", 0.01, 0.02, ""},     {"paragraph", 0.01, -1, ""},
      {"heading", 0.03, -1, "b"},       {"h6", 0.03, -1, "b"},
      {"strong", 0.01, -1, "b"},        {"definitionTerm", 0.01, -1, "b"},
      {"emphasis", 0.01, -1, "i"},      {"strikethrough", 0.01, -1, "s"},
      {"link", 0.04, -1, "u"},          {"linkText", 0.04, -1, "u"},
      {"mention", 0.04, -1, "u"},       {"blockQuote", 0.05, -1, ""},
      {"horizontalRule", 0.05, -1, ""}, {"imageText", 0.05, -1, ""},
      {"inlineCode", 0.06, -1, "m"},    {"codeBlock", 0.07, 0.09, "m"},
      {"brace", 0.08, -1, ""},          {"tag", 0.10, -1, ""},
      {"table", 0.01, -1, ""},
  };
  for (const Want& want : wants) {
    const auto& style = theme.sections().at(want.key);
    const std::string flags = want.flags;
    EXPECT_DOUBLE_EQ(style.foreground().red(), want.foreground) << want.key;
    EXPECT_EQ(style.has_background(), want.background >= 0) << want.key;
    if (want.background >= 0) {
      EXPECT_DOUBLE_EQ(style.background().red(), want.background) << want.key;
    }
    EXPECT_EQ(style.bold(), flags.contains('b')) << want.key;
    EXPECT_EQ(style.italic(), flags.contains('i')) << want.key;
    EXPECT_EQ(style.underline(), flags.contains('u')) << want.key;
    EXPECT_EQ(style.strikethrough(), flags.contains('s')) << want.key;
    EXPECT_EQ(style.monospaced(), flags.contains('m')) << want.key;
  }
}

TEST(DefaultTerminalLayout, MarkersAndEmptyBlocks) {
  const auto layout = DefaultTerminalLayout();
  EXPECT_EQ(layout.nested_list_indent(), 2u);
  EXPECT_EQ(layout.quote_marker(), "\u2502 ");
  EXPECT_EQ(layout.bullet_marker(), "\u2022 ");
  EXPECT_EQ(layout.checked_task(), "[\u2713] ");
  EXPECT_EQ(layout.unchecked_task(), "[ ] ");
  EXPECT_EQ(layout.horizontal_rule(), "\u2500\u2500\u2500\u2500\u2500\u2500\u2500\u2500");
  EXPECT_EQ(layout.table_column_separator(), "\u2502");
  EXPECT_EQ(layout.table_row_separator(), "\u2500");
  EXPECT_EQ(layout.table_center_separator(), "\u253C");
  for (const auto& [key, block] : layout.sections()) {
    EXPECT_EQ(block.ByteSizeLong(), 0u) << key;
  }
}

TEST(DefaultTypography, Values) {
  const auto typography = DefaultTypography();
  EXPECT_EQ(typography.body_size(), 14);
  EXPECT_EQ(typography.code_size(), 13);
  EXPECT_EQ(typography.line_spacing(), 4);
  EXPECT_EQ(
      std::vector<double>(typography.heading_scales().begin(), typography.heading_scales().end()),
      (std::vector<double>{1.6, 1.4, 1.2, 1.1, 1, 1}));
}

TEST(WriterChoices, SeedTitleEffectAndOverlay) {
  EXPECT_EQ(CheckSeedTitle("").error().message(), "the seed needs a title to be saved under");
  EXPECT_TRUE(CheckSeedTitle("Harbour").has_value());
  EXPECT_FALSE(WantsBackgroundEffect("off", false));
  EXPECT_FALSE(WantsBackgroundEffect("", false));
  EXPECT_TRUE(WantsBackgroundEffect("off", true));
  EXPECT_TRUE(WantsBackgroundEffect("snow", false));
  EXPECT_FALSE(WantsOverlay(false, 0, 0));
  EXPECT_TRUE(WantsOverlay(true, 0, 0));
  EXPECT_TRUE(WantsOverlay(false, 0.1, 0));
  EXPECT_TRUE(WantsOverlay(false, 0, 2));
}

}  // namespace
}  // namespace rules::theme
