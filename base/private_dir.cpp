#include "base/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "base/posix/errno_error.h"
#include "base/posix/unique_fd.h"

namespace base {
namespace {

// The value of `name` when it is an absolute path.
const char* AbsoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

}  // namespace

Result<std::filesystem::path> PrivateDir() {
  std::filesystem::path path;
  if (const char* runtime = AbsoluteEnv("XDG_RUNTIME_DIR")) {
    path = std::filesystem::path(runtime) / "direri";
  } else {
    const char* temp = AbsoluteEnv("TMPDIR");
    path = std::filesystem::path(temp != nullptr ? temp : "/tmp") /
           fmt::format("direri-{}", static_cast<unsigned long>(::geteuid()));
  }
  if (Result<void> ensured = EnsurePrivateDir(path); !ensured) {
    return std::unexpected(ensured.error());
  }
  return path;
}

Result<void> EnsurePrivateDir(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::unexpected(posix::ErrnoError("mkdir", path, errno));
  }
  // Opened without following a link, then checked and fixed through the descriptor, so that
  // what is checked is what is used.
  const posix::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    const int error = errno;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0) {
      if (S_ISLNK(link.st_mode)) {
        return Fail(fmt::format("private folder {} is a symbolic link", path.string()));
      }
      if (!S_ISDIR(link.st_mode)) {
        return Fail(fmt::format("private folder {} is not a folder", path.string()));
      }
    }
    return std::unexpected(posix::ErrnoError("open", path, error));
  }
  struct stat info {};
  Result<void> result;
  if (::fstat(fd.get(), &info) != 0) {
    result = std::unexpected(posix::ErrnoError("stat", path, errno));
  } else if (!S_ISDIR(info.st_mode)) {
    result = Fail(fmt::format("private folder {} is not a folder", path.string()));
  } else if (info.st_uid != ::geteuid()) {
    result = Fail(fmt::format("private folder {} belongs to another user", path.string()));
  } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd.get(), 0700) != 0) {
    result = std::unexpected(posix::ErrnoError("chmod", path, errno));
  }
  return result;
}

}  // namespace base
