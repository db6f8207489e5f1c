#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/threadrpc/server.h"
#include "virir/internal/tokenhost/content_records.h"

// The token socket of a coding thread: the commands the thread's coding CLI runs ask it for a
// fresh access token and have the account's content keys seal and open for them.
namespace tokenhost {

// The calls, by the names clients send.
inline constexpr std::string_view kTokenCurrent = "Token.Current";
inline constexpr std::string_view kContentSeal = "Content.Seal";
inline constexpr std::string_view kContentOpen = "Content.Open";

// Each call runs under a context that ends this long after the call arrives.
inline constexpr std::chrono::seconds kCallTimeout{10};

// The callbacks the thread serves with. They may run on several calls' threads at once.
using Current = std::function<base::Result<std::string>(const base::Context&)>;
using Opener = std::function<base::Result<threadcontent::OpenReply>(
    const base::Context&, const threadcontent::OpenArgs&)>;
using Sealer = std::function<base::Result<threadcontent::SealReply>(
    const base::Context&, const threadcontent::SealArgs&)>;

// "direri-token-<history id>.sock" in the user's private folder; the history id must be fit to
// name a file (threadrpc::CheckHistoryId).
base::Result<std::string> SocketPath(std::string_view history_id);

// Serves the socket at `path` to this process's descendants: "Token.Current" → current,
// "Content.Seal" → seal, "Content.Open" → open, each call with a context of its own that ends
// kCallTimeout after it arrives (derived from `context`, which also gives the clock). The
// server's Stop closes the listener and removes the file; destroying it also ends the open
// connections. Fails with "current, open and seal callbacks are required" (nothing is created)
// or the error of listening.
base::Result<std::unique_ptr<threadrpc::Server>> Serve(const std::string& path, Current current,
                                                       Opener open, Sealer seal,
                                                       const base::Context& context = {});

}  // namespace tokenhost
