#include "schemas/rules/theme/theme_validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "schemas/rules/theme/tests/theme_fixture.h"

namespace rules::theme {
namespace {

using common::v1::ThemeDefinition;
using common::v1::ThemeVariant;

ThemeVariant& Light(ThemeDefinition& d) { return *d.mutable_variants()->mutable_light(); }
ThemeVariant& Dark(ThemeDefinition& d) { return *d.mutable_variants()->mutable_dark(); }

TEST(ValidateThemeDefinition, AcceptsTheWritersOwnTheme) {
  const auto result = ValidateThemeDefinition(testing::ValidDefinition());
  EXPECT_TRUE(result.has_value()) << result.error().message();
}

TEST(ValidateThemeDefinition, SchemaVersionComesFirst) {
  ThemeDefinition definition = testing::ValidDefinition();
  definition.set_schema_version(2);
  definition.clear_id();
  const auto result = ValidateThemeDefinition(definition);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().Is(kUnsupportedThemeSchema));
  EXPECT_FALSE(result.error().Is(kInvalidTheme));
  EXPECT_EQ(result.error().message(), "unsupported theme schema version 2 (want 3)");
}

// Each case breaks one rule of a valid definition and names the error it must give.
struct Case {
  const char* name;
  std::function<void(ThemeDefinition&)> mutate;
  std::string message;  // empty: accepted
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    ThemeDefinition definition = testing::ValidDefinition();
    c.mutate(definition);
    const auto result = ValidateThemeDefinition(definition);
    if (c.message.empty()) {
      EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error().message();
      continue;
    }
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_TRUE(result.error().Is(kInvalidTheme)) << c.name;
    EXPECT_EQ(result.error().message(), c.message) << c.name;
  }
}

TEST(ValidateThemeDefinition, IdentityAndVariants) {
  RunCases({
      {"empty id", [](auto& d) { d.clear_id(); }, "theme id is empty"},
      {"empty title", [](auto& d) { d.clear_title(); }, "theme title is empty"},
      {"title of spaces", [](auto& d) { d.set_title("   "); }, ""},
      {"revision 0", [](auto& d) { d.set_revision(0); }, "theme revision is 0, want at least 1"},
      {"no dark variant", [](auto& d) { d.mutable_variants()->clear_dark(); },
       "dark variant is missing"},
      {"empty light variant", [](auto& d) { Light(d).Clear(); },
       "light variant: workspace.ansi16 holds 0 colours, want 16"},
      {"incomplete macOS pair is not checked",
       [](auto& d) { d.mutable_macos_variants()->mutable_dark()->Clear(); }, ""},
      {"complete macOS pair is checked",
       [](auto& d) {
         *d.mutable_macos_variants()->mutable_light() = d.variants().light();
         *d.mutable_macos_variants()->mutable_dark() = d.variants().dark();
         d.mutable_macos_variants()->mutable_dark()->mutable_text()->mutable_muted()->set_red(2);
       },
       "macOS dark variant: text.muted.red is 2, outside 0 to 1"},
  });
}

TEST(ValidateThemeDefinition, Colours) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  RunCases({
      {"alpha just above 1",
       [](auto& d) { Light(d).mutable_surfaces()->mutable_canvas()->set_alpha(1.0000001); },
       "light variant: surfaces.canvas.alpha is 1.0000001, outside 0 to 1"},
      {"negative zero",
       [](auto& d) { Light(d).mutable_surfaces()->mutable_canvas()->set_red(-0.0); }, ""},
      {"NaN in a detailed colour",
       [nan](auto& d) {
         (*Dark(d).mutable_workspace()->mutable_syntax()->mutable_detailed())["name.tag"].set_green(
             nan);
       },
       "dark variant: workspace.syntax.detailed[\"name.tag\"].green is nan, outside 0 to 1"},
      {"ansi colour",
       [](auto& d) { Light(d).mutable_workspace()->mutable_ansi16(9)->set_blue(-1); },
       "light variant: workspace.ansi16[9].blue is -1, outside 0 to 1"},
      {"markdown style background",
       [](auto& d) {
         (*Light(d).mutable_markdown()->mutable_sections())["codeBlock"]
             .mutable_background()
             ->set_alpha(7);
       },
       "light variant: markdown.sections[\"codeBlock\"].background.alpha is 7, outside 0 to 1"},
      {"conversation chrome override",
       [](auto& d) {
         Light(d).mutable_surfaces()->mutable_conversation_chrome_override()->set_red(1.5);
       },
       "light variant: surfaces.conversation_chrome_override.red is 1.5, outside 0 to 1"},
      {"effect particle colour",
       [](auto& d) {
         auto* effect = Light(d).mutable_background_effect();
         effect->set_kind("snow");
         effect->mutable_particle_override()->set_red(3);
       },
       "light variant: background_effect.particle_override.red is 3, outside 0 to 1"},
      {"ansi16 with 15 colours",
       [](auto& d) { Dark(d).mutable_workspace()->mutable_ansi16()->RemoveLast(); },
       "dark variant: workspace.ansi16 holds 15 colours, want 16"},
      {"ansi16 with 17 colours", [](auto& d) { Dark(d).mutable_workspace()->add_ansi16(); },
       "dark variant: workspace.ansi16 holds 17 colours, want 16"},
      {"light checked before dark",
       [](auto& d) {
         Dark(d).mutable_text()->mutable_primary()->set_red(9);
         Light(d).mutable_workspace()->clear_ansi16();
       },
       "light variant: workspace.ansi16 holds 0 colours, want 16"},
  });
}

TEST(ValidateThemeDefinition, MarkdownSectionsTypographyAndLayout) {
  RunCases({
      {"styles lack mention",
       [](auto& d) { Light(d).mutable_markdown()->mutable_sections()->erase("mention"); },
       "light variant: markdown.sections lacks the section \"mention\""},
      {"styles hold an extra key",
       [](auto& d) { (*Light(d).mutable_markdown()->mutable_sections())["footnote"]; },
       "light variant: markdown.sections holds the unknown section \"footnote\""},
      {"layout lacks h6",
       [](auto& d) {
         Dark(d).mutable_markdown()->mutable_terminal()->mutable_sections()->erase("h6");
       },
       "dark variant: markdown.terminal.sections lacks the section \"h6\""},
      {"layout key in another case",
       [](auto& d) {
         auto& sections = *Dark(d).mutable_markdown()->mutable_terminal()->mutable_sections();
         sections.erase("blockQuote");
         sections["blockquote"];
       },
       "dark variant: markdown.terminal.sections lacks the section \"blockQuote\""},
      {"five heading scales",
       [](auto& d) {
         Light(d).mutable_markdown()->mutable_typography()->mutable_heading_scales()->RemoveLast();
       },
       "light variant: markdown.typography.heading_scales holds 5 values, want 6"},
      {"heading scale 3.5",
       [](auto& d) {
         Light(d).mutable_markdown()->mutable_typography()->set_heading_scales(2, 3.5);
       },
       "light variant: markdown.typography.heading_scales[2] is 3.5, outside 0.5 to 3"},
      {"heading scale 3 and 0.5",
       [](auto& d) {
         auto* typography = Light(d).mutable_markdown()->mutable_typography();
         typography->set_heading_scales(0, 3);
         typography->set_heading_scales(5, 0.5);
       },
       ""},
      {"body size 7.5",
       [](auto& d) { Light(d).mutable_markdown()->mutable_typography()->set_body_size(7.5); },
       "light variant: markdown.typography.body_size is 7.5, outside 8 to 72"},
      {"code size 72 and spacing 32",
       [](auto& d) {
         Light(d).mutable_markdown()->mutable_typography()->set_code_size(72);
         Light(d).mutable_markdown()->mutable_typography()->set_line_spacing(32);
       },
       ""},
      {"list indent 17",
       [](auto& d) { Light(d).mutable_markdown()->mutable_terminal()->set_nested_list_indent(17); },
       "light variant: markdown.terminal.nested_list_indent is 17, outside 0 to 16"},
      {"block margin 17",
       [](auto& d) {
         (*Light(d).mutable_markdown()->mutable_terminal()->mutable_sections())["item"].set_margin(
             17);
       },
       "light variant: markdown.terminal.sections[\"item\"].margin is 17, outside 0 to 16"},
      {"prefix of 128 bytes with tab and line feed",
       [](auto& d) {
         (*Light(d).mutable_markdown()->mutable_terminal()->mutable_sections())["h1"].set_prefix(
             "\t\n" + std::string(126, '#'));
       },
       ""},
      {"prefix of 129 bytes",
       [](auto& d) {
         (*Light(d).mutable_markdown()->mutable_terminal()->mutable_sections())["h1"].set_prefix(
             std::string(129, '#'));
       },
       "light variant: markdown.terminal.sections[\"h1\"].prefix is 129 bytes, more than 128"},
      {"block suffix with carriage return",
       [](auto& d) {
         (*Light(d).mutable_markdown()->mutable_terminal()->mutable_sections())["table"]
             .set_block_suffix("\r\n");
       },
       "light variant: markdown.terminal.sections[\"table\"].block_suffix \"\\r\\n\" holds a "
       "control character"},
      {"marker with line feed",
       [](auto& d) { Light(d).mutable_markdown()->mutable_terminal()->set_bullet_marker("•\n"); },
       "light variant: markdown.terminal.bullet_marker \"•\\n\" holds a control character"},
      {"marker with escape",
       [](auto& d) {
         Light(d).mutable_markdown()->mutable_terminal()->set_horizontal_rule("\x1b[2m──");
       },
       "light variant: markdown.terminal.horizontal_rule \"\\x1b[2m──\" holds a control "
       "character"},
  });
}

TEST(ValidateThemeDefinition, BackgroundEffect) {
  const auto effect = [](ThemeDefinition& d) { return Light(d).mutable_background_effect(); };
  RunCases({
      {"empty effect is off", [effect](auto& d) { effect(d); }, ""},
      {"unknown kind", [effect](auto& d) { effect(d)->set_kind("rain"); },
       "light variant: background_effect.kind \"rain\" is not an effect kind"},
      {"fps 45",
       [effect](auto& d) {
         effect(d)->set_kind("snow");
         effect(d)->set_preferred_fps(45);
       },
       "light variant: background_effect.preferred_fps is 45, want 15, 30 or 60"},
      {"aurora with 1",
       [effect](auto& d) {
         effect(d)->set_kind("aurora");
         effect(d)->set_count(1);
       },
       "light variant: background_effect.count is 1, fewer than 2 for \"aurora\""},
      {"aurora with 2",
       [effect](auto& d) {
         effect(d)->set_kind("aurora");
         effect(d)->set_count(2);
       },
       ""},
      {"stars with 161",
       [effect](auto& d) {
         effect(d)->set_kind("stars");
         effect(d)->set_count(161);
       },
       "light variant: background_effect.count is 161, more than 160"},
      {"off with a backdrop and no count",
       [effect](auto& d) { effect(d)->mutable_backdrop()->set_media_id("m"); }, ""},
      {"off with count 0 but no backdrop", [effect](auto& d) { effect(d)->set_count(0); },
       "light variant: background_effect.count is 0, fewer than 2 for \"off\""},
      {"speed 0.1",
       [effect](auto& d) {
         effect(d)->set_kind("snow");
         effect(d)->set_speed(0.1);
       },
       "light variant: background_effect.speed is 0.1, outside 0.15 to 2"},
      {"panel opacity 0.3",
       [effect](auto& d) {
         effect(d)->set_kind("snow");
         effect(d)->set_panel_opacity(0.3);
       },
       "light variant: background_effect.panel_opacity is 0.3, outside 0.4 to 1"},
      {"wind -1 and size 6",
       [effect](auto& d) {
         effect(d)->set_kind("snow");
         effect(d)->set_wind(-1);
         effect(d)->set_size(6);
       },
       ""},
      {"focal point 1.2", [effect](auto& d) { effect(d)->mutable_backdrop()->set_focal_x(1.2); },
       "light variant: background_effect.backdrop.focal_x is 1.2, outside 0 to 1"},
      {"artwork opacity -0.1",
       [effect](auto& d) { effect(d)->mutable_backdrop()->set_session_artwork_opacity(-0.1); },
       "light variant: background_effect.backdrop.session_artwork_opacity is -0.1, outside 0 to "
       "1"},
      {"blur 41",
       [effect](auto& d) { effect(d)->mutable_backdrop()->mutable_overlay()->set_blur_radius(41); },
       "light variant: background_effect.backdrop.overlay.blur_radius is 41, outside 0 to 40"},
      {"overlay opacity 2",
       [effect](auto& d) { effect(d)->mutable_backdrop()->mutable_overlay()->set_opacity(2); },
       "light variant: background_effect.backdrop.overlay.opacity is 2, outside 0 to 1"},
  });
}

TEST(ValidateThemeDefinition, BackdropPicturesWhenALookupIsGiven) {
  ThemeDefinition definition = testing::ValidDefinition();
  Light(definition).mutable_background_effect()->mutable_backdrop()->set_media_id("sea");
  // A header of the simple lossless form for a 4000 x 10 picture.
  std::string too_wide("RIFF\x20\0\0\0WEBPVP8L\x10\0\0\0\x2f", 21);
  const std::uint32_t bits = (4000 - 1) | ((10 - 1) << 14);
  for (int i = 0; i < 4; ++i) too_wide.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  std::optional<std::string> picture;
  ThemeValidationOptions options{
      .backdrop_pictures = [&](std::string_view id) -> std::optional<std::string_view> {
        EXPECT_EQ(id, "sea");
        if (!picture) return std::nullopt;
        return *picture;
      }};

  EXPECT_TRUE(ValidateThemeDefinition(definition).has_value());  // no lookup: not checked
  auto result = ValidateThemeDefinition(definition, options);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(),
            "light variant: background_effect.backdrop picture \"sea\" is not available");
  picture = too_wide;
  result = ValidateThemeDefinition(definition, options);
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().Is(kInvalidTheme));
  EXPECT_EQ(result.error().message(),
            "light variant: background_effect: backdrop picture is 4000x10 pixels, more than 3840 "
            "on its longer side");
}

}  // namespace
}  // namespace rules::theme
