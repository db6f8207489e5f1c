#include "base/posix/io.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace base::posix {

int WriteAll(int fd, std::string_view bytes) {
  // send(2) first, for its MSG_NOSIGNAL; a descriptor that is no socket falls back to write(2).
  bool socket = true;
  while (!bytes.empty()) {
    const ssize_t written = socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                   : ::write(fd, bytes.data(), bytes.size());
    if (written >= 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    const int error = errno;
    if (error == ENOTSOCK && socket) {
      socket = false;
    } else if (error == EAGAIN || error == EWOULDBLOCK) {
      pollfd p = {fd, POLLOUT, 0};
      if (::poll(&p, 1, -1) < 0 && errno != EINTR) return errno;
    } else if (error != EINTR) {
      return error;
    }
  }
  return 0;
}

}  // namespace base::posix
