#include "virir/internal/threadrpc/socket_path.h"

#include <fmt/format.h>
#include <sys/un.h>

#include "base/go_format.h"
#include "base/private_dir.h"

namespace threadrpc {

std::size_t MaxSocketPathLength() { return sizeof(sockaddr_un{}.sun_path) - 1; }

base::Result<void> CheckHistoryId(std::string_view history_id) {
  bool valid = !history_id.empty() && history_id.size() <= kMaxHistoryIdLength &&
               history_id != "." && history_id != "..";
  for (const char c : history_id) {
    const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!allowed) valid = false;
  }
  if (!valid) {
    return base::Fail(
        fmt::format("history id {} cannot name a socket file", base::Quote(history_id)));
  }
  return {};
}

base::Result<void> CheckSocketPath(std::string_view path) {
  if (path.empty()) return base::Fail("socket path is empty");
  if (path.find('\0') != std::string_view::npos) {
    return base::Fail(fmt::format("socket path {} holds a NUL byte", base::Quote(path)));
  }
  if (path.size() > MaxSocketPathLength()) {
    return base::Fail(
        fmt::format("socket path {} is {} bytes long; a Unix socket path holds at "
                    "most {}",
                    base::Quote(path), path.size(), MaxSocketPathLength()));
  }
  return {};
}

base::Result<std::string> SocketPathIn(const std::filesystem::path& folder, std::string_view kind,
                                       std::string_view history_id) {
  if (auto checked = CheckHistoryId(history_id); !checked) {
    return std::unexpected(checked.error());
  }
  std::string path =
      (folder / fmt::format("direri-{}-{}.sock", kind, history_id)).lexically_normal().string();
  if (auto checked = CheckSocketPath(path); !checked) return std::unexpected(checked.error());
  return path;
}

base::Result<std::string> SocketPath(std::string_view kind, std::string_view history_id) {
  auto folder = base::PrivateDir();
  if (!folder) return std::unexpected(folder.error());
  return SocketPathIn(*folder, kind, history_id);
}

}  // namespace threadrpc
