#pragma once

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/error.h"
#include "base/posix/unique_fd.h"
#include "virir/internal/threadrpc/listener.h"

namespace threadrpc {

// The serving pattern every thread socket shares: listen at a path (listener.h), accept
// connections on a thread of its own, close the connections of peers that do not descend from
// this process unread (peercred::FromDescendant), and hand each other connection to the
// handler on a thread of its own until the handler returns.
class SocketServer {
 public:
  // Serves one connection; returns when the connection is done (the peer closed it, or the
  // descriptor was shut down because the server is going away). The server owns `fd`: the
  // handler must not close it.
  using ConnectionHandler = std::function<void(int fd)>;

  // Listens at `path` and starts accepting. Errors are those of Listen.
  static base::Result<std::unique_ptr<SocketServer>> Serve(const std::string& path,
                                                           ConnectionHandler handler);

  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  // Stop(), then ends the connections still open and waits for their handlers. Must not run on
  // a connection's own thread.
  ~SocketServer();

  // Stops accepting: closes the listener and removes the socket file (when it is still this
  // server's). Connections accepted before keep being served until their peers close them.
  // Safe to call from any thread and more than once.
  void Stop();

  const std::string& path() const { return path_; }

 private:
  struct Connection {
    base::posix::UniqueFd fd;
    std::thread thread;
    std::atomic<bool> done{false};
  };

  SocketServer(Listener listener, ConnectionHandler handler);
  void AcceptLoop();
  // Joins and closes the connections whose handlers have returned.
  void Reap();

  const std::string path_;
  ConnectionHandler handler_;
  Listener listener_;
  base::posix::UniqueFd wake_;  // an eventfd that ends the accept loop

  std::mutex stop_mutex_;
  bool stopped_ = false;
  std::thread accept_thread_;

  std::mutex connections_mutex_;
  std::list<std::unique_ptr<Connection>> connections_;
};

}  // namespace threadrpc
