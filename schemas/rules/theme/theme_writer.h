#pragma once

#include <array>
#include <string_view>

#include "base/error.h"
#include "common/v1/theme_types.pb.h"

// The values the `direri themes` commands write into every variant they build from a seed of
// role colours.

namespace rules::theme {

// The syntax kinds a seed colours beyond the six general syntax colours; each goes into
// `detailed`.
extern const std::array<std::string_view, 12> kSeedDetailedKinds;

// A backdrop's focal point when the seed gives none.
inline constexpr double kDefaultBackdropFocalX = 0.5;

// The seed colours the Markdown styles are made from.
struct MarkdownRoleColors {
  common::v1::ThemeColor text;
  common::v1::ThemeColor canvas;
  common::v1::ThemeColor heading;
  common::v1::ThemeColor link;
  common::v1::ThemeColor quote;
  common::v1::ThemeColor inline_code;
  common::v1::ThemeColor syntax_plain;
  common::v1::ThemeColor syntax_string;
  common::v1::ThemeColor code_background;
  common::v1::ThemeColor information;
};

// The Markdown styles of every section key.
common::v1::MarkdownTheme BuildMarkdownTheme(const MarkdownRoleColors& colors);

// The plain-text layout: every section with an empty block layout, list indent 2, and the
// box-drawing markers and separators.
common::v1::MarkdownTerminalLayout DefaultTerminalLayout();

// Body 14, code 13, line spacing 4, heading scales 1.6, 1.4, 1.2, 1.1, 1, 1.
common::v1::MarkdownTypography DefaultTypography();

// Sets the terminal's default colours: foreground the plain syntax colour, background the code
// background.
void ApplyAnsiDefaults(common::v1::ThemeWorkspace& workspace);

// Fails with "the seed needs a title to be saved under" when `title` is empty.
base::Result<> CheckSeedTitle(std::string_view title);

// Whether a variant gets a background effect: not when the kind is "off" (or empty) and no
// backdrop is given.
bool WantsBackgroundEffect(std::string_view kind, bool has_backdrop);

// Whether a backdrop gets an overlay: only when it has a colour, a positive opacity or a
// positive blur radius.
bool WantsOverlay(bool has_color, double opacity, double blur_radius);

}  // namespace rules::theme
