#include "platform/updates/install.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "base/posix/errno_error.h"

namespace platform::updates {
namespace {

// True when a line of a dpkg file list is `path`.
bool ListedByDpkg(const std::filesystem::path& path, const std::filesystem::path& dpkg_info) {
  std::error_code ec;
  std::filesystem::directory_iterator it(dpkg_info, ec), end;
  if (ec) return false;
  const std::string wanted = path.string();
  for (; it != end; it.increment(ec)) {
    if (ec) return false;
    if (it->path().extension() != ".list") continue;
    std::ifstream list(it->path());
    std::string line;
    while (std::getline(list, line)) {
      if (line == wanted) return true;
    }
  }
  return false;
}

}  // namespace

std::filesystem::path RunningExecutable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

base::Result<Installation> LocateInstallation(const std::filesystem::path& executable,
                                              const std::filesystem::path& dpkg_info) {
  std::error_code ec;
  const auto resolved = std::filesystem::canonical(executable, ec);
  if (ec) return std::unexpected(base::posix::ErrnoError("resolve", executable, ec.value()));
  Installation installation;
  installation.executable = resolved;
  installation.root = resolved.parent_path();
  const std::string text = resolved.string();
  // dpkg never installs into a home folder: a program there is not worth reading every file
  // list for.
  const char* home = std::getenv("HOME");
  const bool in_home = home != nullptr && home[0] == '/' && std::string_view(home) != "/" &&
                       text.starts_with(std::string(home) + "/");
  installation.package_managed =
      text.starts_with("/usr/") ||
      (!in_home && (ListedByDpkg(resolved, dpkg_info) ||
                    // dpkg lists paths as packaged, before /usr merged links resolve them.
                    ListedByDpkg(executable.lexically_normal(), dpkg_info)));
  return installation;
}

base::Result<std::filesystem::path> MakeStagingFolder(const std::filesystem::path& root) {
  std::string pattern =
      (root.parent_path() / ("." + root.filename().string() + ".update-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(base::posix::ErrnoError("create", pattern, errno));
  }
  ::chmod(pattern.c_str(), 0755);
  return std::filesystem::path(pattern);
}

base::Result<void> SwapFolder(const std::filesystem::path& staged,
                              const std::filesystem::path& root,
                              const std::filesystem::path& relative_executable) {
  struct stat info {};
  const auto executable = staged / relative_executable;
  if (::lstat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & S_IXUSR) == 0) {
    return base::Fail(fmt::format("update does not contain {}", relative_executable.string()));
  }
  if (::renameat2(AT_FDCWD, staged.c_str(), AT_FDCWD, root.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) {
      return std::unexpected(base::posix::ErrnoError("exchange", root, errno));
    }
    // No exchange on this file system: old aside, new in, old back on failure.
    const auto aside = staged.string() + ".old";
    if (::rename(root.c_str(), aside.c_str()) != 0) {
      return std::unexpected(base::posix::ErrnoError("rename", root, errno));
    }
    if (::rename(staged.c_str(), root.c_str()) != 0) {
      const int error = errno;
      ::rename(aside.c_str(), root.c_str());
      return std::unexpected(base::posix::ErrnoError("rename", staged, error));
    }
    std::error_code ec;
    std::filesystem::remove_all(aside, ec);
    return {};
  }
  std::error_code ec;
  std::filesystem::remove_all(staged, ec);  // now the old program
  return {};
}

}  // namespace platform::updates
