#include "base/posix/errno_error.h"

#include <cstring>

#include <fmt/format.h>

namespace base::posix {

std::string ErrnoText(int error) {
  std::string text = std::strerror(error);
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z') text[0] = static_cast<char>(text[0] + 32);
  return text;
}

Error ErrnoError(std::string_view operation, const std::filesystem::path& path, int error) {
  return Error(fmt::format("{} {}: {}", operation, path.string(), ErrnoText(error)));
}

}  // namespace base::posix
