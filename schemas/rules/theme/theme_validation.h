#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "common/v1/theme_types.pb.h"

// Whether a reader may use a theme definition. Checks run in a fixed order and the first
// failure is reported: the schema version, the identity fields, then each variant in turn
// (light, dark, and the macOS pair when it is complete and so would be used).

namespace rules::theme {

inline constexpr std::uint32_t kThemeSchemaVersion = 3;

// The definition is of another schema version.
inline constexpr base::ErrorKind kUnsupportedThemeSchema{"unsupported theme schema"};
// The definition breaks one of the other rules.
inline constexpr base::ErrorKind kInvalidTheme{"invalid theme"};

// Answers with a backdrop picture's bytes, or nullopt when it could not be had.
using BackdropPictureLookup =
    std::function<std::optional<std::string_view>(std::string_view media_id)>;

struct ThemeValidationOptions {
  // When set, each backdrop's picture is checked too (CheckBackdropPicture). Readers drop the
  // backdrops whose pictures they could not fetch first (DropUnavailableBackdrops).
  BackdropPictureLookup backdrop_pictures;
};

base::Result<> ValidateThemeDefinition(const common::v1::ThemeDefinition& definition,
                                       const ThemeValidationOptions& options = {});

// The checks of one variant alone, as ValidateThemeDefinition runs them.
base::Result<> ValidateThemeVariant(const common::v1::ThemeVariant& variant,
                                    const ThemeValidationOptions& options = {});

}  // namespace rules::theme
