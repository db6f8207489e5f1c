#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"

namespace testkit {

// A small client of the live channel's message server for tests that play a second member
// (subscriber or publisher) without the programs' own client: over the plain client port or
// over a WebSocket (each binary message carries protocol bytes). It speaks the client protocol
// line by line: INFO, CONNECT with a user JWT and the signed nonce, PING/PONG, SUB, PUB and
// MSG, and answers the server's PING by itself while it waits.
//
// Every wait is bounded by a timeout; a failure is an error whose text says what happened, a
// server error being its line as sent ("-ERR 'Authorization Violation'").
class NatsTestClient {
 public:
  static constexpr std::chrono::milliseconds kTimeout{5000};

  struct Message {
    std::string subject;
    std::string sid;
    std::string reply;  // empty without one
    std::string payload;
  };

  // Connects to the client port `port` of `host`.
  static base::Result<std::unique_ptr<NatsTestClient>> DialTcp(int port,
                                                               std::string host = "127.0.0.1");
  // Connects with a WebSocket upgrade to ws://host:port/path.
  static base::Result<std::unique_ptr<NatsTestClient>> DialWebSocket(int port,
                                                                     std::string host = "127.0.0.1",
                                                                     std::string path = "/ws");

  ~NatsTestClient();
  NatsTestClient(const NatsTestClient&) = delete;
  NatsTestClient& operator=(const NatsTestClient&) = delete;

  // The server's INFO object, read from the connection on first use.
  base::Result<nlohmann::json> Info();

  // Reads INFO, sends CONNECT with `jwt` and the nonce signed with the Ed25519 key of the 32-byte
  // `raw_seed` (no "sig" when the server sent no nonce), then PING, and waits for PONG. The
  // server's "-ERR ..." line, when it answers with one, is the error text.
  base::Result<void> SignIn(std::string_view jwt, std::string_view raw_seed, bool echo = true);

  base::Result<void> Subscribe(std::string_view subject, std::string_view sid = "1");
  base::Result<void> Publish(std::string_view subject, std::string_view payload);
  // PING, then waits for the PONG: everything sent before has been handled by the server.
  // Messages that arrive meanwhile are kept for NextMessage.
  base::Result<void> Flush(std::chrono::milliseconds timeout = kTimeout);
  // The next MSG.
  base::Result<Message> NextMessage(std::chrono::milliseconds timeout = kTimeout);

  // Raw access for protocol tests: the next line without its CR LF (nothing is answered), and
  // bytes written as they are.
  base::Result<std::string> ReadLine(std::chrono::milliseconds timeout = kTimeout);
  base::Result<void> Write(std::string_view bytes);

  // Closes the connection (a WebSocket without a close frame).
  void Close();

 private:
  class Transport;
  class TcpTransport;
  class WebSocketTransport;

  explicit NatsTestClient(std::unique_ptr<Transport> transport);

  using Deadline = std::chrono::steady_clock::time_point;
  base::Result<std::string> ReadLineUntil(Deadline deadline);
  base::Result<std::string> ReadBytesUntil(std::size_t count, Deadline deadline);
  // Reads until a line that is not PING, +OK or MSG (each handled) and returns it; for MSG it
  // returns "MSG" after queueing the message.
  base::Result<std::string> NextControlLine(Deadline deadline, bool stop_at_message);

  std::unique_ptr<Transport> transport_;
  std::string buffer_;
  std::optional<nlohmann::json> info_;
  std::deque<Message> messages_;
};

}  // namespace testkit
