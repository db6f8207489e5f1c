#pragma once

#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"

namespace threadrpc {

// Makes one remote call on a connection of its own: connects to the socket at `path` (waiting up
// to `connect_timeout` while the server's queue of new connections is full), sends the request,
// waits for its reply until `call_timeout` has passed (or `ctx` ends), and closes the connection.
// Times are read on ctx's clock.
//
// Gives the encoded reply record, or an error of one kind (protocol.h):
//   kConnectFailed     "connect to %s: %s" (the path, the system's text), or the path's own
//                      error (socket_path.h);
//   kConnectionEnded   "the connection ended before the reply came": the server closed the
//                      connection with the call pending, which is what a refused peer sees;
//   kRemoteError       the method's error text, word for word;
//   kProtocolError     the protocol's own error ("unknown method %q", ...), a reply that
//                      cannot be decoded or exceeds the frame limit, or "the argument of %s is
//                      too large to send" (the method) for a request larger than a frame, refused
//                      before connecting;
//   base::kDeadlineExceeded / base::kCanceled   "context deadline exceeded" / "context canceled"
//                      when no reply came in time or ctx was cancelled.
base::Result<std::string> Call(const base::Context& ctx, std::string_view path,
                               std::string_view method, std::string argument,
                               base::Clock::Duration connect_timeout,
                               base::Clock::Duration call_timeout);

inline constexpr std::string_view kConnectionEndedText =
    "the connection ended before the reply came";

}  // namespace threadrpc
