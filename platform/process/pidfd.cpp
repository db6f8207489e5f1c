#include "platform/process/pidfd.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace platform::process {

base::posix::UniqueFd OpenPidfd(pid_t pid) {
  // New descriptors of pidfd_open are always close-on-exec.
  return base::posix::UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

int SignalPidfd(int pidfd, int signal) {
  if (::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0) == 0) return 0;
  return errno;
}

}  // namespace platform::process
