#include "virir/internal/threadrpc/server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>

#include "base/posix/io.h"
#include "base/task_group.h"
#include "virir/internal/threadrpc/protocol.h"

namespace threadrpc {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// How long the rest of a frame that has begun may keep the server waiting: a client waits at
// most 30 s for its whole call, so a frame still unfinished after that comes from a peer that
// stalls or has given up. Waiting between frames has no limit.
constexpr auto kUnfinishedFrameTimeout = std::chrono::seconds(30);

// No deadline for the next bytes.
constexpr base::Clock::TimePoint kNoDeadline = base::Clock::TimePoint::max();

// Waits until `fd` has bytes to read or `deadline` (unless kNoDeadline) passes on `clock`.
// False once the deadline has passed.
bool AwaitBytes(int fd, const base::Clock& clock, base::Clock::TimePoint deadline) {
  for (;;) {
    int timeout_ms = -1;
    if (deadline != kNoDeadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(
          clock.RealDeadline(deadline) - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      timeout_ms = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1000));
    }
    pollfd p = {fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, timeout_ms);
    if (ready > 0 || (ready < 0 && errno != EINTR)) return true;  // the read tells what it is
  }
}

// The lock under which the replies of one connection's calls are written.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {}

  void Write(const v1::Reply& reply) {
    std::string payload;
    if (!reply.SerializeToString(&payload) || payload.size() > kMaxFrame) {
      v1::Reply failed;
      failed.set_method(reply.method());
      failed.set_seq(reply.seq());
      failed.set_error("the reply is too large to send");
      failed.set_protocol_error(true);
      failed.SerializeToString(&payload);
    }
    const std::string frame = EncodeFrame(payload);
    std::lock_guard lock(write_mutex_);
    // A peer that went away simply misses its reply.
    (void)base::posix::WriteAll(fd_, frame);
  }

 private:
  const int fd_;
  std::mutex write_mutex_;
};

// Reads the requests of a connection until it ends and starts a call for each.
void ReadCalls(const Server::Handlers& handlers, const base::Context& call_context, int fd,
               Connection& connection, base::TaskGroup& calls) {
  FrameBuffer frames;
  std::string chunk(kReadChunk, '\0');
  // Set while a frame has begun and the rest is awaited.
  base::Clock::TimePoint frame_deadline = kNoDeadline;
  for (;;) {
    if (frames.pending() > 0 && frame_deadline == kNoDeadline) {
      frame_deadline = call_context.clock().Now() + kUnfinishedFrameTimeout;
    }
    if (!AwaitBytes(fd, call_context.clock(), frame_deadline)) return;  // a stalled frame
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the peer closed the connection, or it was shut down
    frames.Append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    for (;;) {
      auto frame = frames.Next();
      if (!frame) return;  // an oversized frame: the stream cannot be followed any further
      if (!frame->has_value()) break;
      frame_deadline = kNoDeadline;  // the next frame's time starts when its rest is awaited
      Decoded decoded = DecodeRequest(
          **frame, [&](const std::string& method) { return handlers.contains(method); });
      if (decoded.reply) {
        connection.Write(*decoded.reply);
        continue;
      }
      auto request = std::make_shared<v1::Request>(std::move(*decoded.request));
      const Server::Handler& handler = handlers.find(request->method())->second;
      calls.Start(call_context, [&connection, &handler, request](const base::Context& call_ctx) {
        v1::Reply reply;
        reply.set_method(request->method());
        reply.set_seq(request->seq());
        base::Result<std::string> result = base::Fail("the call failed");
        try {
          result = handler(call_ctx, std::move(*request->mutable_argument()));
        } catch (const std::exception& e) {
          result = base::Fail(std::string("the call failed: ") + e.what());
        }
        if (result) {
          reply.set_result(std::move(*result));
        } else {
          // A failure always carries a text, or the client would take it for success.
          reply.set_error(result.error().message().empty() ? "the call failed"
                                                           : result.error().message());
        }
        connection.Write(reply);
      });
    }
  }
}

}  // namespace

base::Result<std::unique_ptr<Server>> Server::Serve(const std::string& path, Handlers handlers,
                                                    Options options) {
  std::unique_ptr<Server> server(new Server(std::move(handlers), std::move(options)));
  auto sockets = SocketServer::Serve(
      path, [s = server.get()](const base::Context& ctx, int fd) { s->ServeConnection(ctx, fd); });
  if (!sockets) return std::unexpected(sockets.error());
  server->sockets_ = std::move(*sockets);
  return server;
}

Server::Server(Handlers handlers, Options options)
    : handlers_(std::move(handlers)),
      context_(std::move(options.context)),
      max_calls_(options.max_calls_per_connection == 0 ? 1 : options.max_calls_per_connection) {}

Server::~Server() {
  // Stops accepting, cancels the connections' contexts (and with them their calls'), ends the
  // open connections and waits for their calls.
  sockets_.reset();
}

void Server::ServeConnection(const base::Context& ctx, int fd) {
  Connection connection(fd);
  // The calls end before the connection does, so nothing touches it after it is done. They run
  // under the server's context (its clock), ended as well when the connection's group is.
  base::TaskGroup calls(ctx, {.limit = max_calls_});
  ReadCalls(handlers_, context_, fd, connection, calls);
  // Calls still running answer on the connection before it is closed.
  calls.Wait();
}

}  // namespace threadrpc
