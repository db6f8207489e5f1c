#include "schemas/rules/theme/theme_selection.h"

#include <gtest/gtest.h>

#include "schemas/rules/theme/tests/theme_fixture.h"

namespace rules::theme {
namespace {

TEST(ChooseVariant, MacOSVariantsOnlyWhenComplete) {
  common::v1::ThemeDefinition definition = testing::ValidDefinition();
  const auto* general_dark = &definition.variants().dark();
  const auto* general_light = &definition.variants().light();

  // Absent.
  EXPECT_EQ(&ChooseVariant(definition, Platform::kMacOS, Appearance::kDark), general_dark);

  // Only a dark variant: ignored on macOS too.
  *definition.mutable_macos_variants()->mutable_dark() = testing::ValidVariant(0.2);
  EXPECT_EQ(&ChooseVariant(definition, Platform::kMacOS, Appearance::kDark), general_dark);
  EXPECT_EQ(&ChooseVariants(definition, Platform::kMacOS), &definition.variants());

  // Complete: used on macOS, never elsewhere.
  *definition.mutable_macos_variants()->mutable_light() = testing::ValidVariant(0.9);
  EXPECT_EQ(&ChooseVariant(definition, Platform::kMacOS, Appearance::kLight),
            &definition.macos_variants().light());
  EXPECT_EQ(&ChooseVariant(definition, Platform::kMacOS, Appearance::kDark),
            &definition.macos_variants().dark());
  EXPECT_EQ(&ChooseVariant(definition, Platform::kOther, Appearance::kLight), general_light);
}

TEST(Appearance, PolicyAndSystemAppearance) {
  struct Case {
    const char* text;
    Appearance on_light_system;
    Appearance on_dark_system;
  };
  const Case cases[] = {
      {"", Appearance::kLight, Appearance::kDark},
      {"system", Appearance::kLight, Appearance::kDark},
      {"light", Appearance::kLight, Appearance::kLight},
      {"dark", Appearance::kDark, Appearance::kDark},
  };
  for (const Case& c : cases) {
    const auto policy = ParseAppearancePolicy(c.text);
    ASSERT_TRUE(policy.has_value()) << c.text;
    EXPECT_EQ(ResolveAppearance(*policy, Appearance::kLight), c.on_light_system) << c.text;
    EXPECT_EQ(ResolveAppearance(*policy, Appearance::kDark), c.on_dark_system) << c.text;
  }
  for (const char* text : {"Dark", "auto", " light"}) {
    EXPECT_FALSE(ParseAppearancePolicy(text).has_value()) << text;
  }
  EXPECT_EQ(ParseAppearancePolicy("auto").error().message(),
            "unknown theme appearance \"auto\": want system, light or dark");
}

TEST(SelectionDomain, EmptyMeansBoth) {
  const auto both = ParseSelectionDomain("");
  ASSERT_TRUE(both.has_value());
  EXPECT_TRUE(both->Covers(ThemeDomain::kApp));
  EXPECT_TRUE(both->Covers(ThemeDomain::kCode));
  const auto code = ParseSelectionDomain("code");
  ASSERT_TRUE(code.has_value());
  EXPECT_FALSE(code->Covers(ThemeDomain::kApp));
  EXPECT_TRUE(code->Covers(ThemeDomain::kCode));
  EXPECT_TRUE(ParseSelectionDomain("app")->Covers(ThemeDomain::kApp));
  EXPECT_FALSE(ParseSelectionDomain("App").has_value());
}

}  // namespace
}  // namespace rules::theme
