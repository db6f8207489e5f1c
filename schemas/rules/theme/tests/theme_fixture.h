#pragma once

#include "common/v1/theme_types.pb.h"
#include "schemas/rules/theme/theme_color.h"
#include "schemas/rules/theme/theme_writer.h"

namespace rules::theme::testing {

// A variant that passes every check, built the way the theme commands build one.
inline common::v1::ThemeVariant ValidVariant(double shade) {
  common::v1::ThemeVariant variant;
  const ThemeColor canvas = MakeColor(shade, shade, shade);
  const ThemeColor ink = MakeColor(1 - shade, 1 - shade, 1 - shade);
  const ThemeColor accent = MakeColor(0.2, 0.4, 0.9);
  *variant.mutable_surfaces()->mutable_canvas() = canvas;
  *variant.mutable_surfaces()->mutable_panel() = MakeColor(shade, shade, shade, 0.8);
  *variant.mutable_text()->mutable_primary() = ink;
  *variant.mutable_text()->mutable_accent() = accent;
  *variant.mutable_text()->mutable_on_accent() = MakeColor(1, 1, 1);
  *variant.mutable_status()->mutable_information() = accent;
  auto* workspace = variant.mutable_workspace();
  *workspace->mutable_code_background() = canvas;
  *workspace->mutable_syntax()->mutable_plain() = ink;
  *workspace->mutable_syntax()->mutable_string() = MakeColor(0.1, 0.6, 0.1);
  for (const std::string_view kind : kSeedDetailedKinds) {
    (*workspace->mutable_syntax()->mutable_detailed())[std::string(kind)] = accent;
  }
  for (int i = 0; i < 16; ++i) *workspace->add_ansi16() = MakeColor(i / 15.0, 0, 1 - i / 15.0);
  ApplyAnsiDefaults(*workspace);
  *variant.mutable_markdown() = BuildMarkdownTheme({
      .text = ink,
      .canvas = canvas,
      .heading = accent,
      .link = accent,
      .quote = ink,
      .inline_code = accent,
      .syntax_plain = ink,
      .syntax_string = workspace->syntax().string(),
      .code_background = canvas,
      .information = accent,
  });
  return variant;
}

inline common::v1::ThemeDefinition ValidDefinition() {
  common::v1::ThemeDefinition definition;
  definition.set_schema_version(3);
  definition.set_id("theme-1");
  definition.set_revision(1);
  definition.set_title("Harbour");
  *definition.mutable_variants()->mutable_light() = ValidVariant(0.95);
  *definition.mutable_variants()->mutable_dark() = ValidVariant(0.1);
  return definition;
}

}  // namespace rules::theme::testing
