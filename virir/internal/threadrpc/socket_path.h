#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace threadrpc {

// The kinds of thread sockets; each names its socket file "direri-<kind>-<history id>.sock".
inline constexpr std::string_view kTokenKind = "token";
inline constexpr std::string_view kArtifactsKind = "artifacts";
inline constexpr std::string_view kFilesKind = "files";
inline constexpr std::string_view kComputerUseKind = "cu";
inline constexpr std::string_view kAddonsKind = "addons";

// The longest history id that may name a socket file.
inline constexpr std::size_t kMaxHistoryIdLength = 64;

// The longest path a Unix socket address holds (sun_path less its terminating NUL).
std::size_t MaxSocketPathLength();

// A history id goes into a file name only when it is 1 to kMaxHistoryIdLength characters of
// [A-Za-z0-9._-] and not "." or "..": anything else could leave the folder or name another
// file. Fails with "history id %q cannot name a socket file".
base::Result<void> CheckHistoryId(std::string_view history_id);

// Fails with "socket path %q is %d bytes long; a Unix socket path holds at most %d" rather than
// letting the address be cut short; "socket path is empty", "socket path %q holds a NUL byte".
base::Result<void> CheckSocketPath(std::string_view path);

// The socket of `kind` for the thread of `history_id` in the user's private folder
// (base::PrivateDir: mode 0700, owned by the user), which is created when missing.
base::Result<std::string> SocketPath(std::string_view kind, std::string_view history_id);

// The same in `folder`.
base::Result<std::string> SocketPathIn(const std::filesystem::path& folder, std::string_view kind,
                                       std::string_view history_id);

}  // namespace threadrpc
