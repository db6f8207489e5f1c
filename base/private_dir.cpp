#include "base/private_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace base {
namespace {

// An OS error as the system's messages spell it: "mkdir /run/user/1000/direri: permission
// denied".
Error OsError(std::string_view operation, const std::filesystem::path& path, int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return Error(fmt::format("{} {}: {}", operation, path.string(), text));
}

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
    return std::unexpected(OsError("mkdir", path, errno));
  }
  // Opened without following a link, then checked and fixed through the descriptor, so that
  // what is checked is what is used.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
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
    return std::unexpected(OsError("open", path, error));
  }
  struct stat info {};
  Result<void> result;
  if (::fstat(fd, &info) != 0) {
    result = std::unexpected(OsError("stat", path, errno));
  } else if (!S_ISDIR(info.st_mode)) {
    result = Fail(fmt::format("private folder {} is not a folder", path.string()));
  } else if (info.st_uid != ::geteuid()) {
    result = Fail(fmt::format("private folder {} belongs to another user", path.string()));
  } else if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    result = std::unexpected(OsError("chmod", path, errno));
  }
  ::close(fd);
  return result;
}

}  // namespace base
