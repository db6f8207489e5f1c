#pragma once

// Versions of the coding CLIs: exactly three decimal numbers separated by "." ("2.1.206"); two
// parts, a suffix after the third number or a leading letter make no version.

#include <string_view>

namespace providers {

// Whether `found` is a version at least `required`; no when either is not a version.
bool CLIVersionAtLeast(std::string_view found, std::string_view required);

}  // namespace providers
