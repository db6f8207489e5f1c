#pragma once

#include <filesystem>

#include "base/error.h"

// The per-user private folder that holds temporary files and sockets, so that none of them sits
// at a predictable path in a shared folder such as /tmp.

namespace base {

// The folder `$XDG_RUNTIME_DIR/direri` when XDG_RUNTIME_DIR holds an absolute path, else
// `<temporary folder>/direri-<uid>`, the temporary folder being $TMPDIR when that holds an
// absolute path and /tmp otherwise. Made on first use with mode 0700; see EnsurePrivateDir.
Result<std::filesystem::path> PrivateDir();

// Makes `path` (mode 0700) unless it exists, then checks it without following a symbolic link:
// refused when it is a symbolic link, not a folder, or owned by another user; a folder of ours
// that group or others may use, or that we ourselves cannot use fully, gets mode 0700.
Result<void> EnsurePrivateDir(const std::filesystem::path& path);

}  // namespace base
