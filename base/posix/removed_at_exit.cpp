#include "base/posix/removed_at_exit.h"

#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace base::posix {
namespace {

// The files in charge, by id. Never destroyed, so that it outlives every static object and is
// still there when the atexit handler runs.
struct Registry {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::string> paths;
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
  registry.paths.emplace(id_, path_.string());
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
  if (registry.paths.erase(std::exchange(id_, 0)) != 0) ::unlink(path_.c_str());
}

void RemoveFilesAtExit() {
  Registry& registry = TheRegistry();
  const std::lock_guard lock(registry.mutex);
  for (const auto& [id, path] : registry.paths) ::unlink(path.c_str());
  registry.paths.clear();
}

}  // namespace base::posix
