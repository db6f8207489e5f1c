#pragma once

// Starting a child program the way every child of the programs starts: an argument list, the
// leader of a new process group, SIGPIPE at its default, no signal blocked, the three standard
// descriptors given explicitly and nothing else inherited (every descriptor is close-on-exec).

#include <sys/types.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "base/posix/unique_fd.h"

namespace platform::process {

struct SpawnRequest {
  // The program (looked up in PATH when it holds no "/") and its arguments; not empty.
  std::vector<std::string> argv;
  // Empty: the caller's working folder.
  std::string working_dir;
  // The child's whole environment as "NAME=value".
  std::vector<std::string> env;
  // The descriptors the child gets as standard input, output and error; -1: /dev/null.
  int input = -1;
  int output = -1;
  int error = -1;
};

struct Spawned {
  pid_t pid = -1;
  // A descriptor of the child (close-on-exec).
  base::posix::UniqueFd pidfd;
};

// Starts the child. Errors "start: no program given" and "start <program>: <errno text>"; a
// child that was started but could not be given a process descriptor is killed and reaped
// first.
base::Result<Spawned> Spawn(const SpawnRequest& request);

// The exit status of a waitpid status: the exit code, or minus the signal that ended it.
int StatusOf(int wait_status);

// Reaps `pid`, retrying after interruptions; returns the waitpid status.
int Reap(pid_t pid);

}  // namespace platform::process
