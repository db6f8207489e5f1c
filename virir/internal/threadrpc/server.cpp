#include "virir/internal/threadrpc/server.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "base/posix/io.h"
#include "virir/internal/threadrpc/protocol.h"

namespace threadrpc {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// The calls of one connection and the lock under which replies are written.
class Connection {
 public:
  Connection(int fd, std::size_t max_calls) : fd_(fd), max_calls_(max_calls) {}

  // Waits for every call, so that nothing touches the connection after it is done.
  ~Connection() { WaitForCalls(); }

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

  // Runs `call` on a thread of its own once fewer than max_calls are outstanding (on the
  // caller's thread when no thread can be started).
  void Start(std::function<void()> call) {
    std::list<Call> finished;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return active_ < max_calls_; });
      for (auto it = calls_.begin(); it != calls_.end();) {
        if (it->done) {
          finished.splice(finished.end(), calls_, it++);
        } else {
          ++it;
        }
      }
      calls_.emplace_back();
      Call& slot = calls_.back();
      try {
        slot.thread = std::thread([this, &slot, call] {
          call();
          std::lock_guard lock(mutex_);
          slot.done = true;
          --active_;
          cv_.notify_all();
        });
        ++active_;
        call = nullptr;
      } catch (const std::system_error&) {
        calls_.pop_back();
      }
    }
    for (Call& done : finished) done.thread.join();
    if (call) call();
  }

  void WaitForCalls() {
    std::list<Call> calls;
    {
      std::lock_guard lock(mutex_);
      calls.swap(calls_);
    }
    for (Call& call : calls) call.thread.join();
  }

 private:
  struct Call {
    std::thread thread;
    bool done = false;  // under mutex_
  };

  const int fd_;
  const std::size_t max_calls_;
  std::mutex write_mutex_;
  std::mutex mutex_;
  std::condition_variable cv_;
  std::list<Call> calls_;
  std::size_t active_ = 0;
};

}  // namespace

base::Result<std::unique_ptr<Server>> Server::Serve(const std::string& path, Handlers handlers,
                                                    Options options) {
  std::unique_ptr<Server> server(new Server(std::move(handlers), std::move(options)));
  auto sockets = SocketServer::Serve(path, [s = server.get()](int fd) { s->ServeConnection(fd); });
  if (!sockets) return std::unexpected(sockets.error());
  server->sockets_ = std::move(*sockets);
  return server;
}

Server::Server(Handlers handlers, Options options)
    : handlers_(std::move(handlers)),
      max_calls_(options.max_calls_per_connection == 0 ? 1 : options.max_calls_per_connection) {
  auto [context, cancel] = options.context.WithCancel();
  context_ = std::move(context);
  cancel_ = std::move(cancel);
}

Server::~Server() {
  if (sockets_) sockets_->Stop();
  cancel_();
  sockets_.reset();  // ends the open connections and waits for their calls
}

void Server::ServeConnection(int fd) {
  Connection connection(fd, max_calls_);
  FrameBuffer frames;
  std::string chunk(kReadChunk, '\0');
  for (;;) {
    const ssize_t n = ::read(fd, chunk.data(), chunk.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the peer closed the connection, or it was shut down
    frames.Append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    for (;;) {
      auto frame = frames.Next();
      if (!frame) return;  // an oversized frame: the stream cannot be followed any further
      if (!frame->has_value()) break;
      Decoded decoded = DecodeRequest(
          **frame, [&](const std::string& method) { return handlers_.contains(method); });
      if (decoded.reply) {
        connection.Write(*decoded.reply);
        continue;
      }
      auto request = std::make_shared<v1::Request>(std::move(*decoded.request));
      const Handler& handler = handlers_.find(request->method())->second;
      connection.Start([this, &connection, &handler, request] {
        v1::Reply reply;
        reply.set_method(request->method());
        reply.set_seq(request->seq());
        base::Result<std::string> result = base::Fail("the call failed");
        try {
          result = handler(context_, std::move(*request->mutable_argument()));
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
  // Calls still running answer on the connection before it is closed.
}

}  // namespace threadrpc
