#include "schemas/rules/theme/theme_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "schemas/rules/theme/tests/theme_fixture.h"

namespace rules::theme {
namespace {

void ExpectColor(const ThemeColor& got, double r, double g, double b, double a) {
  EXPECT_DOUBLE_EQ(got.red(), r);
  EXPECT_DOUBLE_EQ(got.green(), g);
  EXPECT_DOUBLE_EQ(got.blue(), b);
  EXPECT_DOUBLE_EQ(got.alpha(), a);
}

TEST(ColorFromHex, DividesEachByteBy255) {
  const auto color = ColorFromHex("#FF8000");
  ASSERT_TRUE(color.has_value());
  ExpectColor(*color, 1, 128 / 255.0, 0, 1);
  const auto lower = ColorFromHex("#0a0B0c");
  ASSERT_TRUE(lower.has_value());
  ExpectColor(*lower, 10 / 255.0, 11 / 255.0, 12 / 255.0, 1);
}

TEST(ColorFromHex, RefusesOtherForms) {
  for (const char* text : {"", "#", "FF8000", "#FFF", "#FF800", "#FF80000", "#GG0000", "#FF 000",
                           "##FF800", "#FF8000\n"}) {
    const auto color = ColorFromHex(text);
    ASSERT_FALSE(color.has_value()) << text;
    EXPECT_NE(color.error().message().find("want #RRGGBB"), std::string::npos);
  }
  EXPECT_EQ(ColorFromHex("#12345").error().message(), "invalid colour \"#12345\": want #RRGGBB");
}

TEST(IsValidColor, ComponentsMustBeFiniteAndWithinZeroToOne) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(IsValidColor(MakeColor(0, 0.5, 1, 1)));
  EXPECT_TRUE(IsValidColor(ThemeColor()));  // absent: all 0
  EXPECT_TRUE(IsValidColor(MakeColor(-0.0, 0, 0, 1)));
  EXPECT_FALSE(IsValidColor(MakeColor(0, 0, 0, 1.0000001)));
  EXPECT_FALSE(IsValidColor(MakeColor(-0.01, 0, 0, 1)));
  EXPECT_FALSE(IsValidColor(MakeColor(0, nan, 0, 1)));
  EXPECT_FALSE(IsValidColor(MakeColor(0, 0, inf, 1)));
}

TEST(FlattenColor, MixesTranslucentColoursOntoTheirBackdrop) {
  const ThemeColor black = MakeColor(0, 0, 0);
  ExpectColor(FlattenColor(nullptr, black), 0, 0, 0, 1);  // absent stands for its backdrop
  const ThemeColor half = MakeColor(0.8, 0.4, 0.2, 0.5);
  ExpectColor(FlattenColor(&half, black), 0.4, 0.2, 0.1, 1);
  const ThemeColor white = MakeColor(1, 1, 1);
  ExpectColor(FlattenColor(&half, white), 0.9, 0.7, 0.6, 1);
  const ThemeColor opaque = MakeColor(0.3, 0.3, 0.3, 1);
  ExpectColor(FlattenColor(&opaque, white), 0.3, 0.3, 0.3, 1);
  const ThemeColor clear = MakeColor(0.3, 0.3, 0.3, 0);
  ExpectColor(FlattenColor(&clear, white), 1, 1, 1, 1);
}

TEST(BackdropOf, CanvasAccentOrCodeBackground) {
  common::v1::ThemeVariant variant;
  *variant.mutable_surfaces()->mutable_canvas() = MakeColor(0, 0, 0);
  EXPECT_DOUBLE_EQ(BackdropOf(variant, ColorGroup::kCode).red(), 0);  // absent: the canvas
  *variant.mutable_text()->mutable_accent() = MakeColor(1, 0, 0, 0.5);
  *variant.mutable_workspace()->mutable_code_background() = MakeColor(0.2, 0.2, 0.2);
  ExpectColor(BackdropOf(variant, ColorGroup::kSurface), 0, 0, 0, 1);
  ExpectColor(BackdropOf(variant, ColorGroup::kOnAccent), 0.5, 0, 0, 1);
  ExpectColor(BackdropOf(variant, ColorGroup::kCode), 0.2, 0.2, 0.2, 1);
}

}  // namespace
}  // namespace rules::theme
