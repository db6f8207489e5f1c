#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace peercred {

// True when `fd` is a connected Unix-domain stream socket whose peer process is this process or
// one of its descendants: the peer's process id (from the kernel's credentials of the
// connection) is followed up through the parents of each process until it reaches this
// process (true), or process 1 or 0, or a process whose record cannot be read (false). A
// process whose parent died has been re-parented away from us and is refused.
//
// Never fails and never closes `fd`; refusing the connection is the caller's business.
bool FromDescendant(int fd);

// A process's /proc/<pid>/stat record, or none when it cannot be read.
using StatReader = std::function<std::optional<std::string>(pid_t pid)>;

// FromDescendant with the records read by `read_stat` instead of from /proc; a record it cannot
// give refuses the peer.
bool FromDescendant(int fd, const StatReader& read_stat);

// The parent process id in a /proc/<pid>/stat record ("pid (comm) state ppid ..."), or nothing
// when the record is malformed. The command name may hold spaces and ')', so the fields are
// read after the last ')'.
std::optional<pid_t> ParentFromStat(std::string_view stat);

}  // namespace peercred
