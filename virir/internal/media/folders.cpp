#include "virir/internal/media/folders.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/posix/errno_error.h"

namespace media {

base::Result<void> MakePrivateFolder(const std::filesystem::path& path) {
  std::filesystem::path current;
  for (const std::filesystem::path& element : path) {
    if (element.empty()) continue;  // a trailing separator
    current /= element;
    if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST) {
      return std::unexpected(base::posix::ErrnoError("mkdir", current, errno));
    }
  }
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return std::unexpected(base::posix::ErrnoError("stat", path, errno));
  }
  if (!S_ISDIR(info.st_mode)) return base::Fail(path.string() + " is not a folder");
  return {};
}

}  // namespace media
