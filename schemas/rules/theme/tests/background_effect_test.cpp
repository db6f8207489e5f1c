#include "schemas/rules/theme/background_effect.h"

#include <gtest/gtest.h>

#include "schemas/rules/theme/theme_color.h"

namespace rules::theme {
namespace {

using common::v1::ThemeVariant;

TEST(ResolveBackgroundEffect, AbsentMeansNoEffectWithDefaults) {
  const EffectiveBackgroundEffect effect = ResolveBackgroundEffect(ThemeVariant());
  EXPECT_EQ(effect.kind, "off");
  EXPECT_EQ(effect.count, 64u);
  EXPECT_DOUBLE_EQ(effect.speed, 0.6);
  EXPECT_DOUBLE_EQ(effect.size, 2.5);
  EXPECT_DOUBLE_EQ(effect.opacity, 0.55);
  EXPECT_DOUBLE_EQ(effect.wind, 0.2);
  EXPECT_TRUE(effect.twinkle);
  EXPECT_EQ(effect.preferred_fps, 30u);
  EXPECT_TRUE(effect.pause_while_streaming);
  EXPECT_DOUBLE_EQ(effect.panel_opacity, 0.9);
  EXPECT_FALSE(effect.canvas_override.has_value());
  EXPECT_FALSE(effect.particle_override.has_value());
  EXPECT_FALSE(effect.backdrop.has_value());
}

TEST(ResolveBackgroundEffect, CountDefaultDependsOnKindAndBackdrop) {
  ThemeVariant variant;
  auto* effect = variant.mutable_background_effect();
  effect->mutable_backdrop()->set_media_id("m1");
  EXPECT_EQ(ResolveBackgroundEffect(variant).count, 0u);  // empty kind is "off"
  effect->set_kind("off");
  EXPECT_EQ(ResolveBackgroundEffect(variant).count, 0u);
  effect->set_kind("snow");
  EXPECT_EQ(ResolveBackgroundEffect(variant).count, 64u);
  effect->set_kind("off");
  effect->clear_backdrop();
  EXPECT_EQ(ResolveBackgroundEffect(variant).count, 64u);
  effect->set_count(0);  // present zero is kept as it is
  EXPECT_EQ(ResolveBackgroundEffect(variant).count, 0u);
}

TEST(ResolveBackgroundEffect, PresentValuesWinIncludingFalseAndZero) {
  ThemeVariant variant;
  auto* effect = variant.mutable_background_effect();
  effect->set_kind("stars");
  effect->set_twinkle(false);
  effect->set_pause_while_streaming(false);
  effect->set_wind(0);
  effect->set_preferred_fps(60);
  *effect->mutable_particle_override() = MakeColor(1, 1, 1);
  auto* backdrop = effect->mutable_backdrop();
  backdrop->set_media_id("m1");
  backdrop->set_layout("anchored");
  backdrop->set_anchor("bottomRight");
  backdrop->mutable_overlay()->set_opacity(0.3);
  const EffectiveBackgroundEffect got = ResolveBackgroundEffect(variant);
  EXPECT_FALSE(got.twinkle);
  EXPECT_FALSE(got.pause_while_streaming);
  EXPECT_DOUBLE_EQ(got.wind, 0);
  EXPECT_EQ(got.preferred_fps, 60u);
  ASSERT_TRUE(got.particle_override.has_value());
  ASSERT_TRUE(got.backdrop.has_value());
  EXPECT_EQ(got.backdrop->layout, BackdropLayout::kAnchored);
  EXPECT_EQ(got.backdrop->anchor, BackdropAnchor::kBottomRight);
  EXPECT_DOUBLE_EQ(got.backdrop->session_artwork_opacity, 0.2);
  ASSERT_TRUE(got.backdrop->overlay.has_value());
  EXPECT_FALSE(got.backdrop->overlay->color.has_value());
  EXPECT_FALSE(got.backdrop->overlay->blur_radius.has_value());
  backdrop->set_session_artwork_opacity(0);
  backdrop->set_layout("stretch");
  backdrop->set_anchor("");
  const EffectiveBackgroundEffect again = ResolveBackgroundEffect(variant);
  EXPECT_DOUBLE_EQ(again.backdrop->session_artwork_opacity, 0);
  EXPECT_EQ(again.backdrop->layout, BackdropLayout::kAspectFill);
  EXPECT_EQ(again.backdrop->anchor, BackdropAnchor::kCenter);
}

TEST(MinEffectCount, ByKind) {
  const std::tuple<const char*, bool, std::uint32_t> cases[] = {
      {"off", true, 0},   {"off", false, 2},      {"aurora", false, 2},
      {"mist", true, 2},  {"fullMoon", false, 1}, {"weatherWorkshop", false, 1},
      {"snow", false, 8}, {"deepSpace", true, 8}, {"nightGarden", true, 1},
  };
  for (const auto& [kind, has_backdrop, least] : cases) {
    EXPECT_EQ(MinEffectCount(kind, has_backdrop), least) << kind << " " << has_backdrop;
  }
  EXPECT_EQ(kBackgroundEffectKinds.size(), 20u);
  EXPECT_TRUE(IsBackgroundEffectKind("weatherWorkshop"));
  EXPECT_FALSE(IsBackgroundEffectKind(""));
}

TEST(DropUnavailableBackdrops, RemovesOnlyThoseThatCannotBeHad) {
  common::v1::ThemeDefinition definition;
  const auto with_backdrop = [](ThemeVariant* variant, const char* media_id) {
    variant->mutable_background_effect()->set_kind("off");
    variant->mutable_background_effect()->mutable_backdrop()->set_media_id(media_id);
  };
  with_backdrop(definition.mutable_variants()->mutable_light(), "here");
  with_backdrop(definition.mutable_variants()->mutable_dark(), "gone");
  definition.mutable_variants()->mutable_dark()->mutable_background_effect()->set_speed(1.5);
  EXPECT_EQ(DropUnavailableBackdrops(definition, [](std::string_view id) { return id == "here"; }),
            1);
  EXPECT_TRUE(definition.variants().light().background_effect().has_backdrop());
  const auto& dark = definition.variants().dark();
  EXPECT_FALSE(dark.background_effect().has_backdrop());
  EXPECT_DOUBLE_EQ(dark.background_effect().speed(), 1.5);  // the rest stays
  EXPECT_EQ(ResolveBackgroundEffect(dark).count, 64u);
  EXPECT_FALSE(definition.has_macos_variants());  // not created by looking

  with_backdrop(definition.mutable_macos_variants()->mutable_light(), "");
  EXPECT_EQ(DropUnavailableBackdrops(definition, [](std::string_view) { return true; }), 1);
  EXPECT_FALSE(definition.macos_variants().light().background_effect().has_backdrop());
}

}  // namespace
}  // namespace rules::theme
