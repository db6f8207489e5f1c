#pragma once

#include <filesystem>

#include "base/error.h"

namespace media {

// Makes `path` and its missing parents with permissions 0700. The folder itself must then be a
// real folder, not a symbolic link to one. Errors: "mkdir <path>: <errno text>", "<path> is not
// a folder".
base::Result<void> MakePrivateFolder(const std::filesystem::path& path);

}  // namespace media
