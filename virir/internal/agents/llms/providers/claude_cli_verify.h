#pragma once

// The check that a Claude Code install can serve as a model back-end: two turns in one warm
// process, the second recalling what the first said.

#include <string_view>

#include "base/context.h"
#include "base/error.h"

namespace providers {

// Runs two turns of the model "haiku" with the CLI at `path` in the user's home directory: the
// first asks the CLI to remember a new random code, the second asks for it. Fails with the
// turns' errors, the failure to find the home directory, or "Claude warm-session verification
// failed; update Claude Code and retry" when the second turn ran in another process or did not
// recall the code. The provider it makes is always closed.
base::Result<void> VerifyClaudeCLI(const base::Context& ctx, std::string_view path);

}  // namespace providers
