#pragma once

#include <sys/types.h>

#include <string>

#include "base/error.h"
#include "base/posix/unique_fd.h"

namespace threadrpc {

// A Unix stream socket listening at a path, with mode 0600 before it accepts anything.
struct Listener {
  base::posix::UniqueFd fd;
  std::string path;
  // The socket file this listener made, so that closing it removes that file and not one a
  // later listener put at the same path.
  dev_t device = 0;
  ino_t inode = 0;

  // Removes the socket file when it is still this listener's.
  void RemoveFile() const;
};

// Listens at `path`: whatever file is at the path is removed first (a leftover socket of an
// earlier thread), the socket is bound, its file is given mode 0600, and only then does it
// listen, so no connection is accepted before the file has its final mode. Errors:
// "listen unix %s: %s: %s" (the path, the failed step, the system's text).
base::Result<Listener> Listen(const std::string& path);

}  // namespace threadrpc
