#include "base/posix/unique_fd.h"

#include <unistd.h>

#include <cerrno>

namespace base::posix {

void UniqueFd::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int UniqueFd::Close() {
  const int fd = std::exchange(fd_, -1);
  if (fd >= 0 && ::close(fd) != 0) return errno;
  return 0;
}

}  // namespace base::posix
