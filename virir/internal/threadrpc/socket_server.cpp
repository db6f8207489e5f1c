#include "virir/internal/threadrpc/socket_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "virir/internal/peercred/from_descendant.h"

namespace threadrpc {

base::Result<std::unique_ptr<SocketServer>> SocketServer::Serve(const std::string& path,
                                                                ConnectionHandler handler) {
  auto listener = Listen(path);
  if (!listener) return std::unexpected(listener.error());
  std::unique_ptr<SocketServer> server(new SocketServer(std::move(*listener), std::move(handler)));
  if (!server->wake_.valid()) {
    const int error = errno;
    server->listener_.RemoveFile();
    return base::Fail(fmt::format("listen unix {}: eventfd: {}", path, std::strerror(error)));
  }
  if (!server->accepting_.TryStart([s = server.get()](const base::Context&) { s->AcceptLoop(); })) {
    server->listener_.RemoveFile();
    return base::Fail(fmt::format("listen unix {}: no thread to accept connections on", path));
  }
  return server;
}

SocketServer::SocketServer(Listener listener, ConnectionHandler handler)
    : path_(listener.path),
      handler_(std::move(handler)),
      listener_(std::move(listener)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SocketServer::~SocketServer() {
  Stop();
  connections_.Cancel();
  connections_.Wait();
}

void SocketServer::Stop() {
  std::lock_guard lock(stop_mutex_);
  if (stopped_) return;
  stopped_ = true;
  const std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof(one));
  accepting_.Wait();
  listener_.RemoveFile();
  listener_.fd.Reset();
}

void SocketServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listener_.fd.get(), POLLIN, 0}, {wake_.get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;  // Stop
    if (fds[0].revents == 0) continue;

    base::posix::UniqueFd fd(::accept4(listener_.fd.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!fd.valid()) {
      switch (errno) {
        case EINTR:
        case EAGAIN:
        case ECONNABORTED:
        case EPROTO:
          continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM: {
          // Out of descriptors or memory for now: wait a little (or for Stop) and try again
          // rather than stop serving the thread's commands for good.
          pollfd wake = {wake_.get(), POLLIN, 0};
          if (::poll(&wake, 1, 100) > 0) return;
          continue;
        }
        default:
          return;
      }
    }

    // A refused peer gets nothing: no byte is read from or written to its connection.
    if (!peercred::FromDescendant(fd.get())) continue;

    // Without a thread to serve it the task is dropped, and with it the connection, closed as
    // for a refused peer.
    (void)connections_.TryStart(
        [this, connection = std::make_shared<base::posix::UniqueFd>(std::move(fd))](
            const base::Context& ctx) { ServeConnection(ctx, *connection); });
  }
}

void SocketServer::ServeConnection(const base::Context& ctx, base::posix::UniqueFd& fd) {
  {
    // Ending the server ends the connection: the handler's reads see the end of the stream. The
    // registration is gone (and a running shutdown over) before the descriptor is closed, so
    // the number cannot have been reused by anything else when it is shut down.
    base::Context::Registration on_cancel =
        ctx.OnCancel([raw = fd.get()] { ::shutdown(raw, SHUT_RDWR); });
    if (ctx.Done()) ::shutdown(fd.get(), SHUT_RDWR);
    handler_(ctx, fd.get());
  }
  // The peer learns that the connection is over even before the descriptor is closed.
  ::shutdown(fd.get(), SHUT_RDWR);
  fd.Reset();
}

}  // namespace threadrpc
