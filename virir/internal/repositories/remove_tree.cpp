#include "virir/internal/repositories/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/posix/errno_error.h"
#include "base/posix/unique_fd.h"

namespace repositories {

namespace {

constexpr int kOpenFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// The names in the open folder `fd`, "." and ".." left out.
base::Result<std::vector<std::string>> ListFolder(int fd, const std::string& path) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return std::unexpected(base::posix::ErrnoError("open", path, errno));
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    const int error = errno;
    ::close(copy);
    return std::unexpected(base::posix::ErrnoError("open", path, error));
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) return std::unexpected(base::posix::ErrnoError("read", path, error));
  return names;
}

base::Result<void> RemoveEntry(int folder_fd, const std::string& name, const std::string& path,
                               std::size_t depth) {
  struct stat st {};
  if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return {};
    return std::unexpected(base::posix::ErrnoError("remove", path, errno));
  }
  if (!S_ISDIR(st.st_mode)) {
    if (::unlinkat(folder_fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return std::unexpected(base::posix::ErrnoError("remove", path, errno));
    }
    return {};
  }
  if (depth >= kMaxRemoveDepth) {
    return base::Fail("remove " + path + ": folders nested more than " +
                      std::to_string(kMaxRemoveDepth) + " deep");
  }
  base::posix::UniqueFd fd(::openat(folder_fd, name.c_str(), kOpenFolder));
  if (!fd.valid()) {
    if (errno == ENOENT) return {};
    return std::unexpected(base::posix::ErrnoError("open", path, errno));
  }
  base::Result<std::vector<std::string>> names = ListFolder(fd.get(), path);
  if (!names) return std::unexpected(names.error());
  for (const std::string& child : *names) {
    if (base::Result<void> removed = RemoveEntry(fd.get(), child, Join(path, child), depth + 1);
        !removed) {
      return removed;
    }
  }
  fd.Reset();
  if (::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
    return std::unexpected(base::posix::ErrnoError("remove", path, errno));
  }
  return {};
}

}  // namespace

base::Result<void> RemoveTree(const std::string& parent, const std::string& name) {
  base::posix::UniqueFd folder(::open("/", kOpenFolder));
  if (!folder.valid()) return std::unexpected(base::posix::ErrnoError("open", "/", errno));
  std::string walked = "/";
  std::size_t pos = 1;
  while (pos < parent.size()) {
    std::size_t end = parent.find('/', pos);
    if (end == std::string::npos) end = parent.size();
    const std::string element = parent.substr(pos, end - pos);
    pos = end + 1;
    if (element.empty()) continue;
    walked = Join(walked, element);
    base::posix::UniqueFd next(::openat(folder.get(), element.c_str(), kOpenFolder));
    if (!next.valid()) {
      if (errno == ENOENT) return {};  // the folder, and so the path, is gone
      return std::unexpected(base::posix::ErrnoError("open", walked, errno));
    }
    folder = std::move(next);
  }
  return RemoveEntry(folder.get(), name, Join(parent, name), 0);
}

}  // namespace repositories
