#pragma once

#include <string_view>

#include "base/error.h"
#include "common/v1/theme_types.pb.h"

// Rules for single theme colours: sRGB red, green, blue and alpha, each from 0 to 1.

namespace rules::theme {

using common::v1::ThemeColor;

ThemeColor MakeColor(double red, double green, double blue, double alpha = 1);

// A colour from "#RRGGBB" text (hexadecimal digits in either case): each component is the byte
// value divided by 255, alpha 1. Any other form is refused.
base::Result<ThemeColor> ColorFromHex(std::string_view text);

// True when every component is a finite number from 0 to 1.
bool IsValidColor(const ThemeColor& color);

// A colour flattened onto the colour behind it: with alpha below 1 each of red, green and blue
// becomes back + alpha × (colour − back) and alpha becomes that of the colour laid over the
// back; an opaque colour is returned as it is. A null `color` (absent) stands for `back`.
ThemeColor FlattenColor(const ThemeColor* color, const ThemeColor& back);

// The colours of a variant, grouped by what lies behind them when they are read back.
enum class ColorGroup {
  kSurface,   // surfaces, text (except on-accent), status, Markdown: over the canvas
  kOnAccent,  // text drawn on the accent: over the accent
  kCode,      // syntax, diff and terminal colours: over the code background
};

// The colour behind a group of a variant, itself flattened: the canvas as it is; the accent and
// the code background flattened onto the canvas.
ThemeColor BackdropOf(const common::v1::ThemeVariant& variant, ColorGroup group);

}  // namespace rules::theme
