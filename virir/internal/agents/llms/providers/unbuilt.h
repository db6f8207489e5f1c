#pragma once

// What the clients of model back-ends that this build does not carry yet answer.

#include <string>
#include <string_view>

#include "base/error.h"

namespace providers {

// Every request to such a client fails with an error of this kind.
inline constexpr base::ErrorKind kNoClientYet{"this build has no client for this provider yet"};

// "<provider>: this build has no client for this provider yet", of kind kNoClientYet.
inline base::Error NoClientYet(std::string_view provider) {
  return base::Error(kNoClientYet, std::string(provider) + ": " + std::string(kNoClientYet.name()));
}

}  // namespace providers
