#include "virir/internal/threadrpc/socket_server.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <fmt/format.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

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
  server->accept_thread_ = std::thread([s = server.get()] { s->AcceptLoop(); });
  return server;
}

SocketServer::SocketServer(Listener listener, ConnectionHandler handler)
    : path_(listener.path),
      handler_(std::move(handler)),
      listener_(std::move(listener)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

SocketServer::~SocketServer() {
  Stop();
  std::list<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(connections_mutex_);
    // The descriptors stay open until their threads are joined, so the numbers cannot have been
    // reused by anything else when they are shut down here.
    for (auto& connection : connections_) ::shutdown(connection->fd.get(), SHUT_RDWR);
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection->thread.join();
}

void SocketServer::Stop() {
  std::lock_guard lock(stop_mutex_);
  if (stopped_) return;
  stopped_ = true;
  const std::uint64_t one = 1;
  (void)!::write(wake_.get(), &one, sizeof(one));
  if (accept_thread_.joinable()) accept_thread_.join();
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

    Reap();
    // A refused peer gets nothing: no byte is read from or written to its connection.
    if (!peercred::FromDescendant(fd.get())) continue;

    auto connection = std::make_unique<Connection>();
    connection->fd = std::move(fd);
    Connection* raw = connection.get();
    std::lock_guard lock(connections_mutex_);
    try {
      raw->thread = std::thread([this, raw] {
        handler_(raw->fd.get());
        // The peer learns that the connection is over even before the descriptor is closed.
        ::shutdown(raw->fd.get(), SHUT_RDWR);
        raw->done = true;
      });
    } catch (const std::system_error&) {
      continue;  // no thread to serve it: the connection is closed, as for a refused peer
    }
    connections_.push_back(std::move(connection));
  }
}

void SocketServer::Reap() {
  std::list<std::unique_ptr<Connection>> finished;
  {
    std::lock_guard lock(connections_mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if ((*it)->done) {
        finished.push_back(std::move(*it));
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& connection : finished) connection->thread.join();
}

}  // namespace threadrpc
