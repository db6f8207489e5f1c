#pragma once

#include <string_view>

namespace threadrpc {

// Writes all of `bytes` to the stream socket `fd`, waiting while it is full; false when the
// connection failed (a peer that went away raises no SIGPIPE).
bool WriteAll(int fd, std::string_view bytes);

}  // namespace threadrpc
