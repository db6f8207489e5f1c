#pragma once

#include <chrono>
#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "base/posix/removed_at_exit.h"

// The files that hand data to the desktop app: "<prefix><random digits>.json" in the private
// per-user folder (config/credential_protocol.h names them), mode 0600, removed when their
// request ends and on every way out the process takes itself (base/posix/removed_at_exit.h).
namespace config {

// A hand-over file older than this is left over by a process that was killed: its request
// waited at most 30 s (credential_protocol::kShortWait).
inline constexpr std::chrono::minutes kStaleHandOverAge{1};

// Creates a new hand-over file named "<prefix><random digits>.json" holding `json`, after
// sweeping the folder of stale ones. "create temp credential file: %w" when the folder or the
// file cannot be made; "write %s: %w" and "close %s: %w" (the file's path) after it was.
base::Result<base::posix::FileRemovedAtExit> CreateHandOverFile(std::string_view prefix,
                                                                std::string_view json);

// Removes the hand-over files in `folder` last changed kStaleHandOverAge or more before `now`:
// regular files of this user, named like one, looked at and removed without following a link.
// Everything else is left alone, and failures are passed over.
void SweepStaleHandOverFiles(const std::filesystem::path& folder,
                             std::chrono::system_clock::time_point now);

}  // namespace config
