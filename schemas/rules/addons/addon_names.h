#pragma once

// Names that an add-on record hands to the Mac: the add-on's own name (its folder and program
// file) and its credentials' names (environment variables and hand-back files).

#include <string_view>

#include "base/error.h"

namespace rules::addons {

inline constexpr base::ErrorKind kNotAnAddonName{"not an add-on name"};

// A lower-case ASCII letter, then at most 39 lower-case letters, digits or hyphens.
bool IsAddonName(std::string_view name);

// Fails for any other name with "%q is not an add-on name".
base::Result<void> CheckAddonName(std::string_view name);

// Whether a credential's name can be handed to an add-on: an environment-variable name (a
// letter or "_", then letters, digits or "_", at most 128 characters) that is not one of the
// variables that decide how a program runs or that the agent sets itself (PATH, HOME, USER,
// LOGNAME, SHELL, TMPDIR, IFS, ACCESS_TOKEN, NO_COLOR, and names beginning with "DYLD_", "LD_"
// or "DIRERI_"). The name is also the name of a hand-back file, so it never holds "/" or "..".
bool IsSafeCredentialName(std::string_view name);

}  // namespace rules::addons
