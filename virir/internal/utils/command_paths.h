#pragma once

// Finding the `go` and `pi` commands on a computer whose login shell may set a PATH the agent
// did not inherit.

#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"

namespace utils {

// The time limit of one shell lookup ("which go", "which pi").
inline constexpr base::Clock::Duration kCommandLookupTimeLimit = std::chrono::seconds(10);
// The most output of one shell lookup that is read.
inline constexpr std::size_t kMaxCommandLookupOutput = 4096;

// The path of `go` as `bash -c "which go"` prints it (trimmed), or "" when that fails. Computed
// at the first call and kept for the life of the process, an empty result too.
std::string GetGoCmdPath();

// The path of `pi`, or "". Computed at the first call and kept for the life of the process; see
// FindPiCmdPath for the order of the places tried.
std::string GetPiCmdPath();

// Where `pi` is looked for.
struct PiLookup {
  // Each run as a login shell: <shell> -lc "which pi"; the first that succeeds with output wins.
  std::vector<std::string> shells = {"zsh", "bash"};
  // Then the first of these that exists.
  std::vector<std::string> fixed_paths;
  // Then, in each of these folders in turn, the entries sorted by name and tried from the last
  // to the first as <folder>/<entry>/bin/pi.
  std::vector<std::string> version_folders;
};

// The places of GetPiCmdPath: "$HOME/.local/bin/pi", "/usr/local/bin/pi",
// "/opt/homebrew/bin/pi"; then "$HOME/.nvm/versions/node", "/opt/homebrew/Cellar/node",
// "/usr/local/Cellar/node". Places under the home folder are left out when HOME is not set.
PiLookup DefaultPiLookup();

// The first hit of `lookup`, or "".
std::string FindPiCmdPath(const base::Context& ctx, const PiLookup& lookup);

// The trimmed output of `shell` run with `flag` and `script` when it succeeds, else "". The
// child gets the agent's environment without its access token, provider keys and sockets.
std::string ShellLookup(const base::Context& ctx, const std::string& shell, const std::string& flag,
                        const std::string& script);

}  // namespace utils
