#include "schemas/rules/theme/background_effect.h"

#include <algorithm>

namespace rules::theme {

const std::array<std::string_view, 20> kBackgroundEffectKinds = {
    "off",         "snow",     "stars",     "bubbles",     "aurora",
    "fireflies",   "autumn",   "halloween", "mist",        "deepSpace",
    "nebula",      "snowfall", "moonwake",  "fullMoon",    "glowArcs",
    "silkThreads", "playroom", "margins",   "nightGarden", "weatherWorkshop",
};

bool IsBackgroundEffectKind(std::string_view kind) {
  return std::ranges::find(kBackgroundEffectKinds, kind) != kBackgroundEffectKinds.end();
}

std::uint32_t MinEffectCount(std::string_view kind, bool has_backdrop) {
  static constexpr std::array<std::string_view, 7> kSingleFigure = {
      "fullMoon", "glowArcs",    "silkThreads",    "playroom",
      "margins",  "nightGarden", "weatherWorkshop"};
  if (kind == kEffectOff) return has_backdrop ? 0 : 2;
  if (std::ranges::find(kSingleFigure, kind) != kSingleFigure.end()) return 1;
  if (kind == "aurora" || kind == "mist") return 2;
  return 8;
}

BackdropLayout ParseBackdropLayout(std::string_view text) {
  if (text == "aspectFit") return BackdropLayout::kAspectFit;
  if (text == "anchored") return BackdropLayout::kAnchored;
  return BackdropLayout::kAspectFill;
}

BackdropAnchor ParseBackdropAnchor(std::string_view text) {
  static constexpr std::array<std::pair<std::string_view, BackdropAnchor>, 8> kNames = {{
      {"topLeft", BackdropAnchor::kTopLeft},
      {"top", BackdropAnchor::kTop},
      {"topRight", BackdropAnchor::kTopRight},
      {"left", BackdropAnchor::kLeft},
      {"right", BackdropAnchor::kRight},
      {"bottomLeft", BackdropAnchor::kBottomLeft},
      {"bottom", BackdropAnchor::kBottom},
      {"bottomRight", BackdropAnchor::kBottomRight},
  }};
  for (const auto& [name, anchor] : kNames) {
    if (text == name) return anchor;
  }
  return BackdropAnchor::kCenter;
}

namespace {

EffectiveBackdrop ResolveBackdrop(const common::v1::ThemeCardBackdrop& backdrop) {
  EffectiveBackdrop out;
  out.media_id = backdrop.media_id();
  out.layout = ParseBackdropLayout(backdrop.layout());
  out.anchor = ParseBackdropAnchor(backdrop.anchor());
  out.focal_x = backdrop.focal_x();
  if (backdrop.has_session_artwork_opacity()) {
    out.session_artwork_opacity = backdrop.session_artwork_opacity();
  }
  if (backdrop.has_overlay()) {
    const auto& overlay = backdrop.overlay();
    EffectiveOverlay veil;
    if (overlay.has_color()) veil.color = overlay.color();
    veil.opacity = overlay.opacity();
    if (overlay.has_blur_radius()) veil.blur_radius = overlay.blur_radius();
    out.overlay = veil;
  }
  return out;
}

}  // namespace

EffectiveBackgroundEffect ResolveBackgroundEffect(const common::v1::ThemeVariant& variant) {
  EffectiveBackgroundEffect out;
  if (!variant.has_background_effect()) return out;
  const auto& effect = variant.background_effect();
  if (!effect.kind().empty()) out.kind = effect.kind();
  if (effect.has_backdrop()) out.backdrop = ResolveBackdrop(effect.backdrop());
  if (effect.has_count()) {
    out.count = effect.count();
  } else if (out.kind == kEffectOff && effect.has_backdrop()) {
    out.count = 0;
  }
  if (effect.has_speed()) out.speed = effect.speed();
  if (effect.has_size()) out.size = effect.size();
  if (effect.has_opacity()) out.opacity = effect.opacity();
  if (effect.has_wind()) out.wind = effect.wind();
  if (effect.has_twinkle()) out.twinkle = effect.twinkle();
  if (effect.has_preferred_fps()) out.preferred_fps = effect.preferred_fps();
  if (effect.has_pause_while_streaming())
    out.pause_while_streaming = effect.pause_while_streaming();
  if (effect.has_panel_opacity()) out.panel_opacity = effect.panel_opacity();
  if (effect.has_canvas_override()) out.canvas_override = effect.canvas_override();
  if (effect.has_particle_override()) out.particle_override = effect.particle_override();
  return out;
}

int DropUnavailableBackdrops(common::v1::ThemeDefinition& definition,
                             const std::function<bool(std::string_view media_id)>& available) {
  int dropped = 0;
  const auto drop_in = [&](common::v1::ThemeVariant* variant) {
    if (!variant->has_background_effect()) return;
    auto* effect = variant->mutable_background_effect();
    if (!effect->has_backdrop()) return;
    const std::string& media_id = effect->backdrop().media_id();
    if (!media_id.empty() && available(media_id)) return;
    effect->clear_backdrop();
    ++dropped;
  };
  const auto drop_in_set = [&](common::v1::ThemeVariants* variants) {
    if (variants->has_light()) drop_in(variants->mutable_light());
    if (variants->has_dark()) drop_in(variants->mutable_dark());
  };
  // Only sets that are there: asking for a mutable absent set would add an empty one.
  if (definition.has_variants()) drop_in_set(definition.mutable_variants());
  if (definition.has_macos_variants()) drop_in_set(definition.mutable_macos_variants());
  return dropped;
}

}  // namespace rules::theme
