#include "virir/internal/threadrpc/listener.h"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "virir/internal/threadrpc/socket_path.h"

namespace threadrpc {
namespace {

base::Error SystemError(const std::string& path, std::string_view step, int error) {
  return base::Error(fmt::format("listen unix {}: {}: {}", path, step, std::strerror(error)));
}

}  // namespace

void Listener::RemoveFile() const {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  if (S_ISSOCK(st.st_mode) && st.st_dev == device && st.st_ino == inode) ::unlink(path.c_str());
}

base::Result<Listener> Listen(const std::string& path) {
  if (auto checked = CheckSocketPath(path); !checked) return std::unexpected(checked.error());

  // A file left by an earlier thread with the same history id is replaced; failing to remove it
  // shows as the bind error below.
  ::unlink(path.c_str());

  Listener listener;
  listener.path = path;
  listener.fd.Reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.fd.valid()) return std::unexpected(SystemError(path, "socket", errno));

  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  if (::bind(listener.fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
      0) {
    return std::unexpected(SystemError(path, "bind", errno));
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    const int error = errno;
    return std::unexpected(SystemError(path, "stat", error));
  }
  listener.device = st.st_dev;
  listener.inode = st.st_ino;

  // Nobody can connect before listen, so the mode is final before the first connection.
  if (::chmod(path.c_str(), 0600) != 0) {
    const int error = errno;
    listener.RemoveFile();
    return std::unexpected(SystemError(path, "chmod", error));
  }
  if (::listen(listener.fd.get(), SOMAXCONN) != 0) {
    const int error = errno;
    listener.RemoveFile();
    return std::unexpected(SystemError(path, "listen", error));
  }
  return listener;
}

}  // namespace threadrpc
