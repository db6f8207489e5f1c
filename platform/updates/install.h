#pragma once

// Where the running program is installed, whether it may update itself, and the swap that puts
// an unpacked update in place of the installed folder.

#include <filesystem>
#include <string>

#include "base/error.h"

namespace platform::updates {

// The program's own folder: the folder of its executable. A program installed by the system's
// package manager (its executable under /usr, or listed in a dpkg file list) is updated by
// that manager, never by itself.
struct Installation {
  std::filesystem::path root;        // the folder replaced by an update
  std::filesystem::path executable;  // inside `root`
  bool package_managed = false;
};

// `executable` resolved, its folder as `root`, and whether a package manages it: under /usr,
// or, outside the user's home folder, listed in one of dpkg's "*.list" files in `dpkg_info`.
base::Result<Installation> LocateInstallation(
    const std::filesystem::path& executable,
    const std::filesystem::path& dpkg_info = "/var/lib/dpkg/info");
// The running executable (/proc/self/exe).
std::filesystem::path RunningExecutable();

// A new empty folder beside `root` (same file system, so the swap is one rename), mode 0755:
// "<parent>/.<name>.update-XXXXXX".
base::Result<std::filesystem::path> MakeStagingFolder(const std::filesystem::path& root);

// Puts the folder `staged` in place of `root` in one step and removes the old contents: the
// two are exchanged atomically (renameat2 RENAME_EXCHANGE), so `root` always holds a whole
// program, and the old one, now at `staged`, is then deleted. Where the file system cannot
// exchange, the old folder is renamed aside first and renamed back if the second rename fails.
// Refused when `staged` does not hold the executable at `relative_executable` as an
// executable regular file: "update does not contain %s". Errors name the step ("exchange
// <path>: <errno text>").
base::Result<void> SwapFolder(const std::filesystem::path& staged,
                              const std::filesystem::path& root,
                              const std::filesystem::path& relative_executable);

}  // namespace platform::updates
