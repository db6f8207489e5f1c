#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/task_group.h"
#include "virir/internal/networking/nats_protocol.h"
#include "virir/internal/networking/websocket_transport.h"

namespace appdevices {

// A plain client connection of the live channel's message server over one WebSocket, the way
// a short-lived command uses it: it signs in with a client name and a user JWT (the server's
// nonce signed with the user's key), subscribes to one subject whose messages it hands to a
// callback on a delivery task of its own, flushes with a time limit, publishes bytes and
// closes. It answers the server's PINGs; it does not reconnect.
//
// Threads: the transport's reader puts each received frame into a queue of `inbox_capacity`
// frames (full: the frame is dropped); the delivery task, the one task of a group the link
// owns, takes them out in order, answers PINGs and calls the callback. Close and the destructor
// cancel the group and join the task.
class natsLink {
 public:
  // Called on the delivery task for every message of the subscription, in arrival order.
  using Deliver = std::function<void(std::string payload)>;

  struct Options {
    // The client name CONNECT carries.
    std::string name;
    std::string jwt;
    // The 32-byte Ed25519 seed that signs the server's nonce.
    std::string seed;
    networking::WebSocketDialOptions dial;
    // How long the server may take to send its INFO and to answer the first PING.
    std::chrono::nanoseconds sign_in_timeout = std::chrono::seconds(10);
    // Frames read but not yet handled; more are dropped.
    std::size_t inbox_capacity = 1024;
  };

  // Dials, reads INFO, sends CONNECT (echo on, so the client sees its own messages) and PING,
  // and waits for the PONG. Fails with the dial's error, the server's error line ("-ERR
  // 'Authorization Violation'"), "the server closed the connection" or the context's error
  // ("no INFO from the server: context deadline exceeded", "no answer to CONNECT: ...").
  static base::Result<std::unique_ptr<natsLink>> Connect(
      const base::Context& ctx, const networking::WebSocketAddress& address, Options options);

  // Closes the connection.
  ~natsLink();
  natsLink(const natsLink&) = delete;
  natsLink& operator=(const natsLink&) = delete;

  // Subscribes to `subject` (subscription id 1, no queue group); `deliver` then receives its
  // messages. One subscription per connection.
  base::Result<void> Subscribe(std::string_view subject, Deliver deliver);

  // Sends PING and waits for its PONG: everything written before has been handled by the
  // server. Fails with the context's error or "flush timed out" after `limit`.
  base::Result<void> Flush(const base::Context& ctx, base::Clock::Duration limit);

  // "PUB <subject> <length>" and the payload, as one binary message. Fails for a payload longer
  // than the server's max_payload and for a closed connection.
  base::Result<void> Publish(std::string_view subject, std::string_view payload);

  // Closes the network connection and ends the delivery task; nothing is delivered after it
  // returns. Calling it again does nothing. Call it from any thread but the delivery task's.
  void Close();

  // "CONNECT {...}\r\nPING\r\n" as the link signs in: its client name and JWT, echo on, and
  // the server's `nonce` signed with its seed ("sig" only when that gives a signature).
  static std::string ConnectMessage(const Options& options, std::string_view nonce);

 private:
  explicit natsLink(std::shared_ptr<networking::WebSocketTransport> transport,
                    std::size_t inbox_capacity);

  // Starts reading and the delivery task; fails when no thread could be started for it.
  base::Result<void> Start();
  void RunDelivery(const base::Context& ctx);
  void Handle(std::string_view piece);
  base::Result<void> WriteText(std::string_view text);

  std::shared_ptr<networking::WebSocketTransport> transport_;
  std::size_t inbox_capacity_;

  // Writes go one at a time.
  std::mutex write_mutex_;
  std::uint64_t pings_sent_ = 0;  // guarded by write_mutex_

  // What the reader hands over and what the delivery task learns.
  std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::string> inbox_;
  bool read_ended_ = false;
  bool stopping_ = false;
  std::optional<networking::ServerInfo> info_;
  std::optional<std::string> server_error_;  // the first "-ERR" line
  std::uint64_t pongs_ = 0;
  Deliver deliver_;

  // The start of a piece whose end is still to come (delivery task only).
  std::string carry_;

  // The delivery task. Declared last: it ends before the state it uses goes.
  base::TaskGroup tasks_;
};

}  // namespace appdevices
