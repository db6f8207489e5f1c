#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/v1/theme_types.pb.h"

// The animated background of a theme variant: its kinds, the defaults of absent settings, the
// counts each kind accepts, and the picture backdrop.

namespace rules::theme {

extern const std::array<std::string_view, 20> kBackgroundEffectKinds;

inline constexpr std::string_view kEffectOff = "off";
inline constexpr std::uint32_t kMaxEffectCount = 160;

bool IsBackgroundEffectKind(std::string_view kind);

// The least `count` a reader accepts for an effect kind: 0 for "off" with a backdrop; 1 for the
// single-figure kinds; 2 for "off" without a backdrop, "aurora" and "mist"; 8 for the others.
std::uint32_t MinEffectCount(std::string_view kind, bool has_backdrop);

enum class BackdropLayout { kAspectFill, kAspectFit, kAnchored };
enum class BackdropAnchor {
  kCenter,
  kTopLeft,
  kTop,
  kTopRight,
  kLeft,
  kRight,
  kBottomLeft,
  kBottom,
  kBottomRight,
};

// "aspectFill", "aspectFit" or "anchored"; an empty or unknown text gives aspectFill.
BackdropLayout ParseBackdropLayout(std::string_view text);
// One of the nine anchor names; an empty or unknown text gives center.
BackdropAnchor ParseBackdropAnchor(std::string_view text);

struct EffectiveOverlay {
  std::optional<common::v1::ThemeColor> color;  // none: no veil colour
  double opacity = 0;
  std::optional<double> blur_radius;  // none: no blur
};

struct EffectiveBackdrop {
  std::string media_id;
  BackdropLayout layout = BackdropLayout::kAspectFill;
  BackdropAnchor anchor = BackdropAnchor::kCenter;
  double focal_x = 0;
  double session_artwork_opacity = 0.2;
  std::optional<EffectiveOverlay> overlay;
};

// A background effect with every absent setting replaced by its default.
struct EffectiveBackgroundEffect {
  std::string kind{kEffectOff};
  std::uint32_t count = 64;
  double speed = 0.6;
  double size = 2.5;
  double opacity = 0.55;
  double wind = 0.2;
  bool twinkle = true;
  std::uint32_t preferred_fps = 30;
  bool pause_while_streaming = true;
  double panel_opacity = 0.9;
  std::optional<common::v1::ThemeColor> canvas_override;
  std::optional<common::v1::ThemeColor> particle_override;
  std::optional<EffectiveBackdrop> backdrop;
};

// The effect a variant shows; an absent effect gives the defaults, that is no effect. An empty
// kind is "off"; an absent count is 0 for "off" with a backdrop and 64 otherwise.
EffectiveBackgroundEffect ResolveBackgroundEffect(const common::v1::ThemeVariant& variant);

// Removes every backdrop whose picture the reader could not fetch (`available` answers for a
// media id; an empty id is never available) from all variants of `definition`, so that the
// effects show without them. Returns the number removed.
int DropUnavailableBackdrops(common::v1::ThemeDefinition& definition,
                             const std::function<bool(std::string_view media_id)>& available);

}  // namespace rules::theme
