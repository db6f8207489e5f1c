#include "virir/internal/config/hand_over_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/posix/errno_error.h"
#include "base/posix/files.h"
#include "base/posix/io.h"
#include "base/posix/unique_fd.h"
#include "base/private_dir.h"
#include "virir/internal/config/credential_protocol.h"

namespace config {
namespace {

namespace protocol = credential_protocol;

// "<prefix><digits>.json" for one of the hand-over prefixes.
bool IsHandOverName(std::string_view name) {
  for (const std::string_view prefix :
       {protocol::kGoogleSaveFilePrefix, protocol::kCredentialImportFilePrefix}) {
    const std::string_view suffix = protocol::kHandOverFileSuffix;
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(suffix)) {
      continue;
    }
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
  }
  return false;
}

}  // namespace

void SweepStaleHandOverFiles(const std::filesystem::path& folder,
                             std::chrono::system_clock::time_point now) {
  base::posix::UniqueFd folder_fd(
      ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!folder_fd.valid()) return;
  DIR* const dir = ::fdopendir(folder_fd.get());
  if (dir == nullptr) return;
  const int fd = folder_fd.Release();  // the directory stream owns it now
  const uid_t self = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsHandOverName(entry->d_name)) continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != self) continue;
    const auto changed = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) +
            std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (now - changed < kStaleHandOverAge) continue;
    // Removes the name itself: were it swapped for a link since, the link would go, not its
    // target.
    ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(dir);  // closes fd too
}

base::Result<base::posix::FileRemovedAtExit> CreateHandOverFile(std::string_view prefix,
                                                                std::string_view json) {
  base::Result<std::filesystem::path> dir = base::PrivateDir();
  if (!dir) return std::unexpected(dir.error().Wrap("create temp credential file"));
  SweepStaleHandOverFiles(*dir, std::chrono::system_clock::now());
  base::Result<base::posix::CreatedFile> created =
      base::posix::CreateUniqueFile(*dir, prefix, protocol::kHandOverFileSuffix, 0600);
  if (!created) return std::unexpected(created.error().Wrap("create temp credential file"));
  base::posix::FileRemovedAtExit file(created->path);  // removed on every way out from here on
  if (const int error = base::posix::WriteAll(created->fd.get(), json); error != 0) {
    return std::unexpected(base::posix::ErrnoError("write", file.path(), error));
  }
  if (const int error = created->fd.Close(); error != 0) {
    return std::unexpected(base::posix::ErrnoError("close", file.path(), error));
  }
  return file;
}

}  // namespace config
