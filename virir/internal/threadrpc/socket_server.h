#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/posix/unique_fd.h"
#include "base/task_group.h"
#include "virir/internal/threadrpc/listener.h"

namespace threadrpc {

// The serving pattern every thread socket shares: listen at a path (listener.h), accept
// connections on a task of its own, close the connections of peers that do not descend from
// this process unread (peercred::FromDescendant), and hand each other connection to the
// handler on a task of its own until the handler returns. A connection for which no thread can
// be started is closed unread, as for a refused peer.
class SocketServer {
 public:
  // Serves one connection; returns when the connection is done (the peer closed it, or the
  // descriptor was shut down because the server is going away). `ctx` is the connection's,
  // cancelled (and the descriptor shut down) when the server is destroyed. The server owns
  // `fd`: the handler must not close it.
  using ConnectionHandler = std::function<void(const base::Context& ctx, int fd)>;

  // Listens at `path` and starts accepting. Errors are those of Listen.
  static base::Result<std::unique_ptr<SocketServer>> Serve(const std::string& path,
                                                           ConnectionHandler handler);

  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Stop(), then cancels the connections' contexts, ends the connections still open and waits
  // for their handlers. Must not run on a connection's own thread.
  ~SocketServer();

  // Stops accepting: closes the listener and removes the socket file (when it is still this
  // server's). Connections accepted before keep being served until their peers close them.
  // Safe to call from any thread and more than once.
  void Stop();

  const std::string& path() const { return path_; }

 private:
  SocketServer(Listener listener, ConnectionHandler handler);
  void AcceptLoop();
  // Runs the handler on `fd`, then shuts the connection down and closes it.
  void ServeConnection(const base::Context& ctx, base::posix::UniqueFd& fd);

  const std::string path_;
  ConnectionHandler handler_;
  Listener listener_;
  base::posix::UniqueFd wake_;  // an eventfd that ends the accept loop

  std::mutex stop_mutex_;
  bool stopped_ = false;

  // One task per open connection; cancelling it shuts the connection's descriptor down.
  base::TaskGroup connections_;
  // The accept loop, which starts the connections' tasks.
  base::TaskGroup accepting_;
};

}  // namespace threadrpc
