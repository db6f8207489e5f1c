#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"

namespace base::posix {

// An errno value as the system's messages spell it, the first letter in lower case: "broken
// pipe", "no such file or directory", "bad file descriptor".
std::string ErrnoText(int error);

// "<operation> <path>: <errno text>": "open /tmp/a.json: no such file or directory".
Error ErrnoError(std::string_view operation, const std::filesystem::path& path, int error);

}  // namespace base::posix
