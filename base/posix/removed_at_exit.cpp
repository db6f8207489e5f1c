#include "base/posix/removed_at_exit.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace base::posix {
namespace {

// The files in charge, by id, with the process that took charge: a forked child that leaves
// through exit() removes nothing of its parent's. Never destroyed, so that it outlives every
// static object and is still there when the atexit handler runs.
struct Entry {
  std::string path;
  pid_t owner = 0;
};
struct Registry {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, Entry> files;
};

Registry& TheRegistry() {
  static Registry* const registry = new Registry;
  return *registry;
}

}  // namespace

FileRemovedAtExit::FileRemovedAtExit(std::filesystem::path path) : path_(std::move(path)) {
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { std::atexit(RemoveFilesAtExit); });
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  id_ = registry.next_id++;
  registry.files.emplace(id_, Entry{path_.string(), ::getpid()});
}

FileRemovedAtExit::FileRemovedAtExit(FileRemovedAtExit&& other) noexcept
    : path_(std::exchange(other.path_, {})), id_(std::exchange(other.id_, 0)) {}

FileRemovedAtExit& FileRemovedAtExit::operator=(FileRemovedAtExit&& other) noexcept {
  if (this != &other) {
    Remove();
    path_ = std::exchange(other.path_, {});
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

FileRemovedAtExit::~FileRemovedAtExit() { Remove(); }

void FileRemovedAtExit::Remove() {
  if (id_ == 0) return;
  Registry& registry = TheRegistry();
  // Removed under the lock, so that the file is removed once, by this or by RemoveFilesAtExit.
  const std::lock_guard lock(registry.mutex);
  const auto found = registry.files.find(std::exchange(id_, 0));
  if (found == registry.files.end()) return;
  if (found->second.owner == ::getpid()) ::unlink(path_.c_str());
  registry.files.erase(found);
}

void RemoveFilesAtExit() {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  const pid_t self = ::getpid();
  for (const auto& [id, entry] : registry.files) {
    if (entry.owner == self) ::unlink(entry.path.c_str());
  }
  registry.files.clear();
}

}  // namespace base::posix
