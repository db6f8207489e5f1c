#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"

// The access token of a command that a coding thread runs: the token it inherited at start may
// have expired by now, so the command asks the thread for the current one.
namespace threadtoken {

// The environment: the thread's token socket, and the token the API commands use.
inline constexpr const char* kTokenSocketVariable = "DIRERI_TOKEN_SOCKET";
inline constexpr const char* kAccessTokenVariable = "ACCESS_TOKEN";

inline constexpr std::chrono::seconds kConnectTimeout{15};
inline constexpr std::chrono::seconds kCallTimeout{15};

// Takes one whole warning line, final line feed included.
using WarningSink = std::function<void(std::string_view line)>;

// Inside a coding thread (DIRERI_TOKEN_SOCKET set), replaces ACCESS_TOKEN in this process's
// environment with the thread's current token. When that fails, writes "Using the access token
// this thread started with: %v\n" to `warn` (standard error by default) and leaves ACCESS_TOKEN
// as it was; the command goes on either way. Outside a thread it does nothing. Call it at
// command start, before other threads read the environment.
void Refresh();
void Refresh(const base::Context& ctx, const WarningSink& warn);

// One "Token.Current" call on the socket at `path`. Fails with "the coding thread doesn't answer:
// %w" (connecting), "the coding thread has no access token: %w" (the call), or "the coding
// thread has no access token" (a blank token). The token comes back untrimmed.
base::Result<std::string> current(const base::Context& ctx, std::string_view path);

}  // namespace threadtoken
