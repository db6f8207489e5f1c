#include "schemas/rules/theme/theme_color.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "base/go_format.h"
#include "base/hex.h"

namespace rules::theme {
namespace {

bool InUnitRange(double value) { return std::isfinite(value) && value >= 0 && value <= 1; }

}  // namespace

ThemeColor MakeColor(double red, double green, double blue, double alpha) {
  ThemeColor color;
  color.set_red(red);
  color.set_green(green);
  color.set_blue(blue);
  color.set_alpha(alpha);
  return color;
}

base::Result<ThemeColor> ColorFromHex(std::string_view text) {
  const auto fail = [&] {
    return base::Fail(fmt::format("invalid colour {}: want #RRGGBB", base::Quote(text)));
  };
  if (text.size() != 7 || text[0] != '#') return fail();
  double components[3];
  for (int i = 0; i < 3; ++i) {
    const int high = base::HexDigitValue(text[1 + 2 * i]);
    const int low = base::HexDigitValue(text[2 + 2 * i]);
    if (high < 0 || low < 0) return fail();
    components[i] = (high * 16 + low) / 255.0;
  }
  return MakeColor(components[0], components[1], components[2], 1);
}

bool IsValidColor(const ThemeColor& color) {
  return InUnitRange(color.red()) && InUnitRange(color.green()) && InUnitRange(color.blue()) &&
         InUnitRange(color.alpha());
}

ThemeColor FlattenColor(const ThemeColor* color, const ThemeColor& back) {
  if (color == nullptr) return back;
  // `!(alpha < 1)` keeps opaque colours, and NaN, as they are.
  if (!(color->alpha() < 1)) return *color;
  const double alpha = std::max(color->alpha(), 0.0);
  // Clamped: rounding must not carry a mix of two valid colours out of range.
  const auto mix = [&](double front, double behind) {
    return std::clamp(behind + alpha * (front - behind), 0.0, 1.0);
  };
  return MakeColor(mix(color->red(), back.red()), mix(color->green(), back.green()),
                   mix(color->blue(), back.blue()),
                   std::clamp(alpha + back.alpha() * (1 - alpha), 0.0, 1.0));
}

ThemeColor BackdropOf(const common::v1::ThemeVariant& variant, ColorGroup group) {
  const ThemeColor& canvas = variant.surfaces().canvas();
  switch (group) {
    case ColorGroup::kSurface:
      return canvas;
    case ColorGroup::kOnAccent:
      return FlattenColor(variant.text().has_accent() ? &variant.text().accent() : nullptr, canvas);
    case ColorGroup::kCode:
      return FlattenColor(variant.workspace().has_code_background()
                              ? &variant.workspace().code_background()
                              : nullptr,
                          canvas);
  }
  return canvas;
}

}  // namespace rules::theme
