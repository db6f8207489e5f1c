#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/threadrpc/socket_server.h"

namespace threadrpc {

// A thread socket that answers remote calls (protocol.h): a map from "Service.Method" to the
// function that handles it, served on the pattern of SocketServer. Each call runs as a task of
// its connection's base::TaskGroup, so one connection may have several calls outstanding; each
// reply is written whole under the connection's write lock. A method's error text reaches the
// client word for word; a failed call never ends the connection. A frame whose rest does not
// come within 30 s of the options' clock does (a peer that stalls half-way through a frame);
// a connection may stay idle between frames.
class Server {
 public:
  // Takes the call's context and the encoded argument record; gives the encoded reply record or
  // the error whose text the client receives.
  using Handler =
      std::function<base::Result<std::string>(const base::Context&, std::string argument)>;
  using Handlers = std::map<std::string, Handler, std::less<>>;

  struct Options {
    // What every call's context derives from (its clock). Destroying the server cancels it.
    base::Context context;
    // Calls one connection may have outstanding; reading the connection's further requests
    // waits until one of them has finished.
    std::size_t max_calls_per_connection = 64;
  };

  static base::Result<std::unique_ptr<Server>> Serve(const std::string& path, Handlers handlers,
                                                     Options options);
  static base::Result<std::unique_ptr<Server>> Serve(const std::string& path, Handlers handlers) {
    return Serve(path, std::move(handlers), Options());
  }

  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Stops accepting, cancels the calls' context, ends the connections still open and waits for
  // their calls. Must not run on one of the server's own threads (inside a handler).
  ~Server();

  // Stops accepting and removes the socket file; open connections keep being served until their
  // peers close them. Any thread, any number of times.
  void Stop() { sockets_->Stop(); }

  const std::string& path() const { return sockets_->path(); }

 private:
  Server(Handlers handlers, Options options);
  void ServeConnection(const base::Context& ctx, int fd);

  const Handlers handlers_;
  const base::Context context_;  // what the calls' contexts derive from
  const std::size_t max_calls_;
  std::unique_ptr<SocketServer> sockets_;
};

}  // namespace threadrpc
