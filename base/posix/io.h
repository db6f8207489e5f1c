#pragma once

#include <string_view>

namespace base::posix {

// Writes all of `bytes` to `fd`, retrying after interruptions and short writes and waiting
// while a non-blocking descriptor is full. On a socket a peer that went away raises no
// SIGPIPE. Returns 0, or the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

}  // namespace base::posix
