#include "schemas/rules/theme/theme_selection.h"

#include <fmt/format.h>

#include "base/go_format.h"

namespace rules::theme {

bool IsComplete(const common::v1::ThemeVariants& variants) {
  return variants.has_light() && variants.has_dark();
}

const common::v1::ThemeVariants& ChooseVariants(const common::v1::ThemeDefinition& definition,
                                                Platform platform) {
  if (platform == Platform::kMacOS && definition.has_macos_variants() &&
      IsComplete(definition.macos_variants())) {
    return definition.macos_variants();
  }
  return definition.variants();
}

const common::v1::ThemeVariant& ChooseVariant(const common::v1::ThemeDefinition& definition,
                                              Platform platform, Appearance appearance) {
  const auto& variants = ChooseVariants(definition, platform);
  return appearance == Appearance::kDark ? variants.dark() : variants.light();
}

base::Result<AppearancePolicy> ParseAppearancePolicy(std::string_view text) {
  if (text.empty() || text == "system") return AppearancePolicy::kSystem;
  if (text == "light") return AppearancePolicy::kLight;
  if (text == "dark") return AppearancePolicy::kDark;
  return base::Fail(
      fmt::format("unknown theme appearance {}: want system, light or dark", base::Quote(text)));
}

Appearance ResolveAppearance(AppearancePolicy policy, Appearance system) {
  switch (policy) {
    case AppearancePolicy::kLight:
      return Appearance::kLight;
    case AppearancePolicy::kDark:
      return Appearance::kDark;
    case AppearancePolicy::kSystem:
      break;
  }
  return system;
}

base::Result<DomainSet> ParseSelectionDomain(std::string_view text) {
  if (text.empty()) return DomainSet{.app = true, .code = true};
  if (text == "app") return DomainSet{.app = true};
  if (text == "code") return DomainSet{.code = true};
  return base::Fail(fmt::format("unknown theme domain {}: want app or code", base::Quote(text)));
}

}  // namespace rules::theme
