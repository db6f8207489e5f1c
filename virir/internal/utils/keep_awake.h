#pragma once

// Keeping the computer from idle sleep while the agent process lives.

#include <cstdio>
#include <functional>

#include "base/error.h"
#include "base/posix/unique_fd.h"

namespace utils {

// What the agent tells the login manager about its inhibitor.
inline constexpr const char* kKeepAwakeWho = "direri-agent";
inline constexpr const char* kKeepAwakeWhy = "A Direri session is running";

// Takes a lock that holds off idle sleep for as long as its descriptor stays open.
using SleepInhibitor = std::function<base::Result<base::posix::UniqueFd>()>;

// The login manager's idle and sleep inhibitor on the system bus.
SleepInhibitor LogindInhibitor();

// Takes the inhibitor and keeps its descriptor open until the process exits. When that fails,
// prints "Keep system awake failed: %v\n" (the error) on `errors` and goes on.
void KeepSystemAwake(const SleepInhibitor& inhibitor, std::FILE* errors);

// KeepSystemAwake with the login manager's inhibitor and standard error.
void KeepSystemAwake();

}  // namespace utils
