#include "virir/internal/repositories/session.h"

#include <signal.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <utility>
#include <vector>

#include "base/go_format.h"
#include "base/posix/unique_fd.h"
#include "base/text.h"
#include "base/utf8.h"
#include "platform/process/pidfd.h"
#include "virir/internal/repositories/paths.h"
#include "virir/internal/repositories/remove_tree.h"

namespace repositories {

namespace {

constexpr std::string_view kNilSession = "repository session is nil";

// A tracked child: its pid (the id of its process group) and a descriptor that refers to that
// very process, so that a pid freed and given to another process is never signalled.
struct TrackedGroup {
  pid_t pid = 0;
  base::posix::UniqueFd pidfd;
};

std::string NormalizeKey(std::string_view key) {
  const std::string_view trimmed = base::TrimSpace(key);
  std::string out;
  out.reserve(trimmed.size());
  for (std::size_t pos = 0; pos < trimmed.size();) {
    const base::CodePoint point = base::DecodeCodePoint(trimmed, pos);
    if (point.IsInvalidByte()) {
      out.push_back(trimmed[pos]);  // an invalid byte is kept as it is
    } else {
      std::uint8_t bytes[U8_MAX_LENGTH];
      std::int32_t length = 0;
      U8_APPEND_UNSAFE(bytes, length, u_tolower(static_cast<UChar32>(point.value)));
      out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    }
    pos += point.width;
  }
  return out;
}

std::string Quoted(std::string_view text) { return base::QuoteForError(text); }

}  // namespace

struct Session::State {
  mutable std::shared_mutex mu;
  RootTable roots;
  std::string active_key;
  std::set<std::string> temporary_paths;
  std::map<pid_t, std::shared_ptr<TrackedGroup>> process_groups;
};

std::string Session::GetRepoPath(std::string_view key) const {
  if (!state_) return "";
  const std::string normalized = NormalizeKey(key);
  std::shared_lock lock(state_->mu);
  const auto it = state_->roots.find(normalized);
  return it == state_->roots.end() ? "" : it->second;
}

base::Result<void> Session::SetOverride(std::string_view key, std::string_view root_path) {
  if (!state_) return base::Fail(std::string(kNilSession));
  const std::string normalized = NormalizeKey(key);
  const std::string_view path = base::TrimSpace(root_path);
  if (normalized.empty()) return base::Fail("repository key is required");
  if (path.empty()) {
    return base::Fail("repository root path is required for " + Quoted(normalized));
  }
  if (path.front() != '/') {
    return base::Fail("repository root path must be absolute for " + Quoted(normalized));
  }
  std::string cleaned = CleanPath(path);
  std::unique_lock lock(state_->mu);
  state_->roots[normalized] = std::move(cleaned);
  return {};
}

RootTable Session::Roots() const {
  if (!state_) return {};
  std::shared_lock lock(state_->mu);
  return state_->roots;
}

base::Result<void> Session::ReplaceRoots(const RootTable& roots) {
  if (!state_) return base::Fail(std::string(kNilSession));
  // When two keys normalise alike, the one that sorts last in the given table wins.
  RootTable next;
  for (const auto& [key, root] : roots) {
    const std::string normalized = NormalizeKey(key);
    const std::string_view path = base::TrimSpace(root);
    if (normalized.empty() || path.empty() || path.front() != '/') {
      return base::Fail("repository " + Quoted(normalized) +
                        " needs a key and an absolute root path");
    }
    next[normalized] = CleanPath(path);
  }
  std::unique_lock lock(state_->mu);
  state_->roots = std::move(next);
  if (!state_->active_key.empty() && !state_->roots.contains(state_->active_key)) {
    state_->active_key.clear();
  }
  return {};
}

bool Session::RemoveOverride(std::string_view key) {
  if (!state_) return false;
  const std::string normalized = NormalizeKey(key);
  std::unique_lock lock(state_->mu);
  if (state_->roots.erase(normalized) == 0) return false;
  if (state_->active_key == normalized) state_->active_key.clear();
  return true;
}

base::Result<void> Session::SetActive(std::string_view key) {
  if (!state_) return base::Fail(std::string(kNilSession));
  const std::string normalized = NormalizeKey(key);
  std::unique_lock lock(state_->mu);
  if (!state_->roots.contains(normalized)) {
    return base::Fail("repository path is not configured for " + Quoted(normalized));
  }
  state_->active_key = normalized;
  return {};
}

std::string Session::ActiveKey() const {
  if (!state_) return "";
  std::shared_lock lock(state_->mu);
  return state_->active_key;
}

std::string Session::ActiveRepoPath() const {
  if (!state_) return "";
  std::shared_lock lock(state_->mu);
  if (state_->active_key.empty()) return "";
  const auto it = state_->roots.find(state_->active_key);
  return it == state_->roots.end() ? "" : it->second;
}

base::Result<void> Session::RegisterTemporaryPath(std::string_view path) {
  if (!state_) return base::Fail(std::string(kNilSession));
  const std::string_view trimmed = base::TrimSpace(path);
  if (trimmed.empty() || trimmed.front() != '/') {
    return base::Fail("temporary path must be absolute");
  }
  std::string cleaned = CleanPath(trimmed);
  if (!ResolveRemovablePath(cleaned, Roots())) {
    return base::Fail("temporary path " + Quoted(cleaned) + " is outside the session's folders");
  }
  std::unique_lock lock(state_->mu);
  state_->temporary_paths.insert(std::move(cleaned));
  return {};
}

bool Session::ContainsTemporaryPath(std::string_view path) const {
  if (!state_ || path.empty() || path.front() != '/') return false;
  const std::string cleaned = CleanPath(path);
  std::shared_lock lock(state_->mu);
  for (const std::string& registered : state_->temporary_paths) {
    if (PathWithin(cleaned, registered)) return true;
  }
  return false;
}

base::Result<void> Session::CleanupTemporaryPaths() {
  if (!state_) return {};
  std::set<std::string> paths;
  {
    std::unique_lock lock(state_->mu);
    paths.swap(state_->temporary_paths);
  }
  const RootTable roots = Roots();
  std::string failures;
  for (const std::string& path : paths) {
    base::Result<void> removed = [&]() -> base::Result<void> {
      const std::optional<ResolvedPath> resolved = ResolveRemovablePath(path, roots);
      if (!resolved) return base::Fail("path is outside the session's folders");
      return RemoveTree(resolved->parent, resolved->name);
    }();
    if (removed) continue;
    if (!failures.empty()) failures += '\n';
    failures += "remove temporary path " + Quoted(path) + ": " + removed.error().message();
  }
  if (!failures.empty()) return base::Fail(std::move(failures));
  return {};
}

std::function<void()> Session::TrackProcessGroup(pid_t pid) {
  if (!state_ || pid <= 1 || ::getpgid(pid) != pid) return [] {};
  auto tracked = std::make_shared<TrackedGroup>();
  tracked->pid = pid;
  tracked->pidfd = platform::process::OpenPidfd(pid);
  if (!tracked->pidfd.valid()) return [] {};
  {
    std::unique_lock lock(state_->mu);
    state_->process_groups[pid] = tracked;
  }
  std::weak_ptr<State> weak_state = state_;
  std::weak_ptr<TrackedGroup> weak_tracked = tracked;
  return [weak_state, weak_tracked, pid] {
    const std::shared_ptr<State> state = weak_state.lock();
    if (!state) return;
    std::shared_ptr<TrackedGroup> removed;  // closed after the lock is released
    std::unique_lock lock(state->mu);
    const auto it = state->process_groups.find(pid);
    if (it == state->process_groups.end() || it->second != weak_tracked.lock()) return;
    removed = std::move(it->second);
    state->process_groups.erase(it);
  };
}

void Session::KillTrackedProcessGroups() {
  if (!state_) return;
  std::map<pid_t, std::shared_ptr<TrackedGroup>> groups;
  {
    std::unique_lock lock(state_->mu);
    groups.swap(state_->process_groups);
  }
  for (const auto& [pid, tracked] : groups) {
    // The leader not yet reaped (a zombie still counts) keeps its pid, and so its group id, to
    // itself; only then is the group signalled.
    if (platform::process::SignalPidfd(tracked->pidfd.get(), 0) != 0) continue;
    ::kill(-pid, SIGKILL);
  }
}

base::Result<Session> NewSession(const RootTable& defaults, const RootTable& overrides) {
  Session session;
  session.state_ = std::make_shared<Session::State>();
  for (const RootTable* table : {&defaults, &overrides}) {
    std::set<std::string> seen;
    for (const auto& [key, root] : *table) {
      const std::string normalized = NormalizeKey(key);
      if (!seen.insert(normalized).second) {
        return base::Fail("duplicate repository key " + Quoted(normalized));
      }
    }
    for (const auto& [key, root] : *table) {
      if (base::Result<void> set = session.SetOverride(key, root); !set) {
        return std::unexpected(set.error());
      }
    }
  }
  return session;
}

}  // namespace repositories
