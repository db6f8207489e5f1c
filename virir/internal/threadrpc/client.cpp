#include "virir/internal/threadrpc/client.h"

#include <fmt/format.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/posix/unique_fd.h"
#include "virir/internal/threadrpc/protocol.h"
#include "virir/internal/threadrpc/socket_path.h"

namespace threadrpc {
namespace {

// How long one wait lasts at most before cancellation and the deadline are looked at again.
constexpr auto kWaitSlice = std::chrono::milliseconds(50);
// Pause between connection attempts while the server's queue is full.
constexpr auto kConnectRetry = std::chrono::milliseconds(10);

std::atomic<std::uint64_t> next_seq{1};

base::Error ConnectError(std::string_view path, int error) {
  return base::Error(kConnectFailed, fmt::format("connect to {}: {}", path, std::strerror(error)));
}

base::Error Ended() { return base::Error(kConnectionEnded, std::string(kConnectionEndedText)); }

base::Error EndedOr(int error) {
  if (error == ECONNRESET || error == EPIPE) return Ended();
  return base::Error(kConnectionEnded,
                     fmt::format("{}: {}", kConnectionEndedText, std::strerror(error)));
}

// Waits until `fd` is ready for `events`, ctx ends, or a slice passes. Gives the context's error
// once it has ended.
std::optional<base::Error> WaitFor(const base::Context& ctx, int fd, short events) {
  if (auto err = ctx.Err()) return err;
  auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(kWaitSlice);
  if (auto deadline = ctx.deadline()) {
    const auto real = ctx.clock().RealDeadline(*deadline) - std::chrono::steady_clock::now();
    slice = std::clamp(std::chrono::ceil<std::chrono::milliseconds>(real),
                       std::chrono::milliseconds(0), slice);
  }
  pollfd p = {fd, events, 0};
  if (::poll(&p, 1, static_cast<int>(slice.count())) < 0 && errno != EINTR) {
    return base::Error(std::strerror(errno));
  }
  return std::nullopt;
}

base::Result<base::posix::UniqueFd> Connect(const base::Context& ctx, std::string_view path) {
  if (auto checked = CheckSocketPath(path); !checked) {
    return std::unexpected(base::Error(checked.error()).Also(kConnectFailed));
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  for (;;) {
    base::posix::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.valid()) return std::unexpected(ConnectError(path, errno));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
      return fd;
    }
    if (errno != EAGAIN && errno != EINTR) return std::unexpected(ConnectError(path, errno));
    // The server's queue of new connections is full: try again shortly.
    if (!ctx.SleepFor(kConnectRetry)) {
      return base::Fail(kConnectFailed,
                        fmt::format("connect to {}: {}", path, ctx.Err()->message()));
    }
  }
}

}  // namespace

base::Result<std::string> Call(const base::Context& ctx, std::string_view path,
                               std::string_view method, std::string argument,
                               base::Clock::Duration connect_timeout,
                               base::Clock::Duration call_timeout) {
  // A request too large for a frame is refused here, before anything reaches the server (which
  // would end the connection on it).
  v1::Request request;
  request.set_version(kVersion);
  request.set_method(std::string(method));
  request.set_seq(next_seq.fetch_add(1));
  request.set_argument(std::move(argument));
  std::string payload;
  if (request.ByteSizeLong() > kMaxFrame || !request.SerializeToString(&payload)) {
    return base::Fail(kProtocolError,
                      fmt::format("the argument of {} is too large to send", method));
  }
  const std::string frame = EncodeFrame(payload);

  auto connected = Connect(ctx.WithTimeout(connect_timeout), path);
  if (!connected) return std::unexpected(connected.error());
  const base::posix::UniqueFd fd = std::move(*connected);
  const base::Context call = ctx.WithTimeout(call_timeout);

  std::string_view unsent = frame;
  while (!unsent.empty()) {
    const ssize_t n = ::send(fd.get(), unsent.data(), unsent.size(), MSG_NOSIGNAL);
    if (n >= 0) {
      unsent.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(EndedOr(errno));
    if (auto err = WaitFor(call, fd.get(), POLLOUT)) return std::unexpected(*err);
  }

  FrameBuffer frames;
  std::string chunk(64 * 1024, '\0');
  for (;;) {
    auto next = frames.Next();
    if (!next) return std::unexpected(next.error());
    if (next->has_value()) {
      v1::Reply reply;
      if (!reply.ParseFromString(**next)) {
        return base::Fail(kProtocolError, "undecodable reply");
      }
      if (reply.seq() != request.seq()) continue;  // not ours
      if (reply.protocol_error()) return base::Fail(kProtocolError, reply.error());
      if (!reply.error().empty()) return base::Fail(kRemoteError, reply.error());
      return std::move(*reply.mutable_result());
    }
    const ssize_t n = ::read(fd.get(), chunk.data(), chunk.size());
    if (n > 0) {
      frames.Append(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0) return std::unexpected(Ended());
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return std::unexpected(EndedOr(errno));
    if (auto err = WaitFor(call, fd.get(), POLLIN)) return std::unexpected(*err);
  }
}

}  // namespace threadrpc
