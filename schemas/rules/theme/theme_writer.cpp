#include "schemas/rules/theme/theme_writer.h"

#include <string>

#include "schemas/rules/theme/background_effect.h"
#include "schemas/rules/theme/markdown_sections.h"

namespace rules::theme {

const std::array<std::string_view, 12> kSeedDetailedKinds = {
    "name.function",    "name.property",  "name.variable",  "name.constant",
    "keyword.constant", "name.builtin",   "name.namespace", "operator",
    "punctuation",      "name.decorator", "name.tag",       "literal.string.escape",
};

common::v1::MarkdownTheme BuildMarkdownTheme(const MarkdownRoleColors& colors) {
  common::v1::MarkdownTheme theme;
  auto& sections = *theme.mutable_sections();
  for (const std::string_view key : kMarkdownSectionKeys) {
    *sections[std::string(key)].mutable_foreground() = colors.text;
  }
  const auto style = [&](std::string_view key) -> common::v1::MarkdownTextStyle& {
    return sections[std::string(key)];
  };
  *style("document").mutable_background() = colors.canvas;
  for (const std::string_view key : {"heading", "h1", "h2", "h3", "h4", "h5", "h6"}) {
    *style(key).mutable_foreground() = colors.heading;
    style(key).set_bold(true);
  }
  style("strong").set_bold(true);
  style("definitionTerm").set_bold(true);
  style("emphasis").set_italic(true);
  style("strikethrough").set_strikethrough(true);
  for (const std::string_view key : {"link", "linkText", "mention"}) {
    *style(key).mutable_foreground() = colors.link;
    style(key).set_underline(true);
  }
  for (const std::string_view key : {"blockQuote", "horizontalRule", "image", "imageText"}) {
    *style(key).mutable_foreground() = colors.quote;
  }
  *style("inlineCode").mutable_foreground() = colors.inline_code;
  style("inlineCode").set_monospaced(true);
  *style("codeBlock").mutable_foreground() = colors.syntax_plain;
  *style("codeBlock").mutable_background() = colors.code_background;
  style("codeBlock").set_monospaced(true);
  *style("brace").mutable_foreground() = colors.syntax_string;
  *style("tag").mutable_foreground() = colors.information;

  *theme.mutable_terminal() = DefaultTerminalLayout();
  *theme.mutable_typography() = DefaultTypography();
  return theme;
}

common::v1::MarkdownTerminalLayout DefaultTerminalLayout() {
  common::v1::MarkdownTerminalLayout layout;
  for (const std::string_view key : kMarkdownSectionKeys) {
    (*layout.mutable_sections())[std::string(key)];
  }
  layout.set_nested_list_indent(2);
  layout.set_quote_marker("│ ");
  layout.set_bullet_marker("• ");
  layout.set_checked_task("[✓] ");
  layout.set_unchecked_task("[ ] ");
  layout.set_horizontal_rule("────────");
  layout.set_table_column_separator("│");
  layout.set_table_row_separator("─");
  layout.set_table_center_separator("┼");
  return layout;
}

common::v1::MarkdownTypography DefaultTypography() {
  common::v1::MarkdownTypography typography;
  typography.set_body_size(14);
  typography.set_code_size(13);
  typography.set_line_spacing(4);
  for (const double scale : {1.6, 1.4, 1.2, 1.1, 1.0, 1.0}) typography.add_heading_scales(scale);
  return typography;
}

void ApplyAnsiDefaults(common::v1::ThemeWorkspace& workspace) {
  *workspace.mutable_ansi_default_foreground() = workspace.syntax().plain();
  *workspace.mutable_ansi_default_background() = workspace.code_background();
}

base::Result<> CheckSeedTitle(std::string_view title) {
  if (title.empty()) return base::Fail("the seed needs a title to be saved under");
  return {};
}

bool WantsBackgroundEffect(std::string_view kind, bool has_backdrop) {
  return has_backdrop || !(kind.empty() || kind == kEffectOff);
}

bool WantsOverlay(bool has_color, double opacity, double blur_radius) {
  return has_color || opacity > 0 || blur_radius > 0;
}

}  // namespace rules::theme
