#pragma once

#include <string_view>

#include "base/error.h"
#include "common/v1/theme_types.pb.h"

// Which variant of a theme a device shows, and which part of the app a selection covers.

namespace rules::theme {

enum class Platform { kMacOS, kOther };
enum class Appearance { kLight, kDark };
enum class AppearancePolicy { kSystem, kLight, kDark };

// True when `variants` holds both a light and a dark variant.
bool IsComplete(const common::v1::ThemeVariants& variants);

// The variant set a platform uses: on macOS `macos_variants` when it is complete, otherwise
// (incomplete, absent, or another platform) `variants`.
const common::v1::ThemeVariants& ChooseVariants(const common::v1::ThemeDefinition& definition,
                                                Platform platform);

// The variant shown on `platform` in `appearance`.
const common::v1::ThemeVariant& ChooseVariant(const common::v1::ThemeDefinition& definition,
                                              Platform platform, Appearance appearance);

// The appearance policy of a selection: "system", "light" or "dark" (case-sensitive). An empty
// text, sent when no appearance was asked for, follows the system.
base::Result<AppearancePolicy> ParseAppearancePolicy(std::string_view text);

// The appearance a policy gives while the device shows `system`.
Appearance ResolveAppearance(AppearancePolicy policy, Appearance system);

enum class ThemeDomain { kApp, kCode };

// The domains a selection's `domain` covers: "app", "code", or both when empty.
struct DomainSet {
  bool app = false;
  bool code = false;
  bool Covers(ThemeDomain domain) const { return domain == ThemeDomain::kApp ? app : code; }
};
base::Result<DomainSet> ParseSelectionDomain(std::string_view text);

}  // namespace rules::theme
