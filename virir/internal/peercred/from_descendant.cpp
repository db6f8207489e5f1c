#include "virir/internal/peercred/from_descendant.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>
#include <string>
#include <utility>

#include "base/posix/files.h"

namespace peercred {
namespace {

// A process chain longer than this is taken as a record read while processes came and went
// (ids reused under our feet), not as a chain to follow for ever.
constexpr int kMaxChain = 4096;

// A stat record is well under a page; a longer one is not a record we understand.
constexpr std::size_t kMaxStat = 4096;

// The record, or none when the process is gone or the record is longer than a record can be.
std::optional<std::string> ReadStat(pid_t pid) {
  base::Result<std::string> bytes =
      base::posix::ReadFile("/proc/" + std::to_string(pid) + "/stat", kMaxStat);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

std::optional<pid_t> ParentFromStat(std::string_view stat) {
  const std::size_t close = stat.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  // " <state> <ppid> ..."
  if (rest.size() < 4 || rest[0] != ' ' || rest[2] != ' ') return std::nullopt;
  rest.remove_prefix(3);
  long long ppid = -1;
  const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), ppid);
  if (ec != std::errc() || end == rest.data()) return std::nullopt;
  if (end != rest.data() + rest.size() && *end != ' ' && *end != '\n') return std::nullopt;
  if (ppid < 0 || ppid > 0x7fffffffLL) return std::nullopt;
  return static_cast<pid_t>(ppid);
}

bool FromDescendant(int fd) { return FromDescendant(fd, ReadStat); }

bool FromDescendant(int fd, const StatReader& read_stat) {
  if (fd < 0) return false;
  sockaddr_storage address{};
  socklen_t address_size = sizeof(address);
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_size) != 0) return false;
  if (address.ss_family != AF_UNIX) return false;
  int type = 0;
  socklen_t type_size = sizeof(type);
  if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_size) != 0 || type != SOCK_STREAM) {
    return false;
  }

  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  if (size != sizeof(credentials)) return false;

  const pid_t self = ::getpid();
  pid_t current = credentials.pid;
  for (int step = 0; current > 1 && step < kMaxChain; ++step) {
    if (current == self) return true;
    const std::optional<std::string> stat = read_stat(current);
    if (!stat) return false;
    const std::optional<pid_t> parent = ParentFromStat(*stat);
    if (!parent) return false;
    current = *parent;
  }
  return false;
}

}  // namespace peercred
