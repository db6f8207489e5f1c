#pragma once

// Where the user's repositories live on this computer and what a session must clean up when it
// ends: repository keys mapped to absolute root folders, the active repository, the temporary
// files and folders the session created and the process groups of long-running children.
//
// `Session` is a handle: copies share one record, and a default-constructed handle is the absent
// session. On an absent session readers return empty values or false,
// `KillTrackedProcessGroups` does nothing, `CleanupTemporaryPaths` succeeds and the other
// writers fail with "repository session is nil".

#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"

namespace repositories {

using RootTable = std::map<std::string, std::string>;

class Session {
 public:
  Session() = default;  // the absent session

  explicit operator bool() const { return state_ != nullptr; }

  // The root path of the key (trimmed, lower-cased), or "".
  std::string GetRepoPath(std::string_view key) const;
  // "repository key is required", "repository root path is required for %q",
  // "repository root path must be absolute for %q".
  base::Result<void> SetOverride(std::string_view key, std::string_view root_path);
  RootTable Roots() const;
  // "repository %q needs a key and an absolute root path"; the session is unchanged on failure.
  base::Result<void> ReplaceRoots(const RootTable& roots);
  bool RemoveOverride(std::string_view key);
  // "repository path is not configured for %q".
  base::Result<void> SetActive(std::string_view key);
  std::string ActiveKey() const;
  std::string ActiveRepoPath() const;

  // Adds a file or folder to delete when the session cleans up. The path (trimmed, cleaned
  // lexically) must lie strictly inside the system temporary folder ($TMPDIR, else /tmp), the
  // private per-user folder or a registered repository root, its parent folder's symbolic
  // links resolved; "/", $HOME, those folders themselves and their ancestors are refused.
  // "temporary path must be absolute", "temporary path %q is outside the session's folders".
  base::Result<void> RegisterTemporaryPath(std::string_view path);
  bool ContainsTemporaryPath(std::string_view path) const;
  // Removes every registered path with its content; "remove temporary path %q: %w" per failure,
  // joined by line feeds. Each path is checked again as RegisterTemporaryPath checks it, and
  // removed without following symbolic links (a link is removed, never its target). A path
  // already gone is no failure.
  base::Result<void> CleanupTemporaryPaths();

  // Tracks the process group of a started child that leads its own group (its process group id
  // equals `pid`), to be killed by KillTrackedProcessGroups. Returns the function that stops
  // tracking it, to call once the child has been waited for. A pid of 0 or 1, a process that is
  // not its group's leader, an absent session or a process already gone get a function that
  // does nothing.
  std::function<void()> TrackProcessGroup(pid_t pid);

  // SIGKILL to every tracked process group whose leader has not been reaped (a pid freed by
  // then and given to another process is never signalled); the set is emptied.
  void KillTrackedProcessGroups();

 private:
  struct State;
  friend base::Result<Session> NewSession(const RootTable&, const RootTable&);
  std::shared_ptr<State> state_;
};

// Applies `defaults`, then `overrides`, through `SetOverride`. "duplicate repository key %q" when
// two keys of one table normalise alike.
base::Result<Session> NewSession(const RootTable& defaults = {}, const RootTable& overrides = {});

}  // namespace repositories
