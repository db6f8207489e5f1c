#pragma once

// Process descriptors: a descriptor that refers to one process for as long as it is held, so that
// a signal never reaches another process that was given the same pid later.

#include <sys/types.h>

#include "base/posix/unique_fd.h"

namespace platform::process {

// A descriptor of the process `pid` (close-on-exec), or an invalid one with errno set (ESRCH
// when no such process exists).
base::posix::UniqueFd OpenPidfd(pid_t pid);

// Sends `signal` (0 only checks) to the process of `pidfd`: 0, or the errno (ESRCH once the
// process has been reaped; a process that ended and was not yet waited for still counts).
int SignalPidfd(int pidfd, int signal);

}  // namespace platform::process
