#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/networking/websocket_proxy.h"

// One WebSocket of the live channel or of a model vendor: dialled over TCP (through an HTTP
// proxy where the environment names one, unless dialled direct, with TLS for "wss"), read by one
// reader, written by one writer at a time.
namespace networking {

// Close codes of the WebSocket protocol (RFC 6455, section 7.4.1).
namespace websocket_close {
inline constexpr std::uint16_t kNormalClosure = 1000;
inline constexpr std::uint16_t kGoingAway = 1001;
inline constexpr std::uint16_t kNoStatusReceived = 1005;
inline constexpr std::uint16_t kAbnormalClosure = 1006;
// The RFC's name of a close code ("normal closure"); empty for codes it does not name.
std::string_view Name(std::uint16_t code);
}  // namespace websocket_close

// Where a WebSocket is dialled: "ws" or "wss", host with an optional port, and the path.
struct WebSocketAddress {
  std::string scheme;
  std::string host;
  std::string path;

  // "scheme://host/path".
  std::string URL() const;
};

// How the reading of a WebSocket ended.
struct WebSocketReadEnd {
  // The code of the peer's close frame when one ended the reading (1005 for a frame without
  // a code); none for every other error.
  std::optional<std::uint16_t> close_code;
  // The error as text ("websocket: close 1008 (policy violation): bye", "end of stream").
  std::string text;
};

struct WebSocketDialOptions {
  // The whole dial (proxy, TLS and upgrade) must finish within this time of the context's
  // clock.
  std::chrono::nanoseconds handshake_timeout = std::chrono::seconds(10);
  // A write must finish within this time of its context's clock; otherwise the network
  // connection is closed.
  std::chrono::nanoseconds write_timeout = std::chrono::seconds(10);
  // Once the WebSocket is open, the stream's own timers, in real time: after half of this time
  // with nothing received the client sends a WebSocket ping (the server's NATS PINGs tell the
  // server about the client, not the client about the server), and after all of it the client
  // closes the network connection; a closing handshake, the peer's close frame or ours, must end
  // within half of it (a close frame without the TCP close that follows it ends there).
  std::chrono::nanoseconds idle_timeout = std::chrono::seconds(20);
  // The longest message the reader accepts; a longer one ends the reading with an error.
  std::size_t read_limit = 52'428'800;
  // Where the proxy variables are read.
  EnvironmentLookup environment = ProcessEnvironment;
  // Certificates (PEM) trusted besides the system's, for test servers; empty in production.
  std::string extra_trusted_pem;
  // Header fields sent with the upgrade request besides the protocol's own, in order; a name
  // given more than once is sent once per value. A name that is not an HTTP token, a value with
  // a control character other than tab, and the fields the upgrade sets itself (Host,
  // Connection, Upgrade, Content-Length, Transfer-Encoding, Expect, Sec-WebSocket-*) fail the
  // dial before anything is sent, with an error that does not repeat the value.
  std::vector<std::pair<std::string, std::string>> handshake_headers;
  // Offers per-message compression (permessage-deflate) in the upgrade request.
  bool offer_compression = false;
  // Connects straight to the address, whatever proxy the environment names.
  bool direct = false;
};

// A handshake the server refused with an HTTP answer other than 101.
struct WebSocketRefusal {
  // The most bytes of the answer's body kept.
  static constexpr std::size_t kMaxBody = 8192;

  unsigned status = 0;
  std::string body;  // its first kMaxBody bytes
};

class WebSocketTransport {
 public:
  // Called on the transport's own thread: `message` for each text or binary message in
  // arrival order, then `end` once when the reading stops.
  struct Reader {
    std::function<void(std::string data)> message;
    std::function<void(const WebSocketReadEnd& end)> end;
  };

  // Dials `address`, following the context (its end cancels the dial with its error). Fails
  // with the reason ("dial tcp localhost:6000: Connection refused", "proxy refused CONNECT:
  // 407", "TLS handshake: ...", "websocket handshake: ...").
  // When the server answers the upgrade with another HTTP status and `refusal` is given, the
  // status and the start of the body are put there besides the error.
  static base::Result<std::unique_ptr<WebSocketTransport>> Dial(
      const base::Context& ctx, const WebSocketAddress& address,
      const WebSocketDialOptions& options, WebSocketRefusal* refusal = nullptr);

  // Closes the network connection and waits for the transport's thread.
  ~WebSocketTransport();
  WebSocketTransport(const WebSocketTransport&) = delete;
  WebSocketTransport& operator=(const WebSocketTransport&) = delete;

  // A number no other transport of the process has.
  std::uint64_t id() const { return id_; }

  // Starts the reader; call once.
  void StartReading(Reader reader);

  // The other way of reading, for a reader of its own that pulls messages one at a time
  // (never together with StartReading): waits for the next text or binary message. Fails with
  // the end of the reading as WebSocketReadEnd::text spells it; when `ctx` ends first, the
  // network connection is closed, which ends the read, and the error is the context's.
  base::Result<std::string> Read(const base::Context& ctx);

  // Write one message and wait until it is written; callers write one at a time. A write
  // follows `ctx` and must finish within the write timeout of `ctx`'s clock: when the context
  // ends or the time passes first, the network connection is closed, which ends the write (and
  // the reading), and the error is the context's ("context canceled", "context deadline
  // exceeded"). A context that has already ended writes nothing and fails with its error.
  base::Result<void> WriteText(const base::Context& ctx, std::string_view text);
  base::Result<void> WriteBinary(const base::Context& ctx, std::string_view bytes);
  // Writes a close frame with `code` and no reason and waits for the closing handshake (the
  // peer's answer ends the reading), following `ctx` as the writes above do.
  base::Result<void> WriteClose(const base::Context& ctx, std::uint16_t code);
  // The same on a background context of the real clock: bounded by the write timeout alone.
  base::Result<void> WriteText(std::string_view text);
  base::Result<void> WriteBinary(std::string_view bytes);

  // Closes the network connection without a close frame; the reading ends. The error of
  // closing, none when it was already closed.
  base::Result<void> CloseNetwork();

  class Impl;

 private:
  explicit WebSocketTransport(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  std::uint64_t id_;
};

}  // namespace networking
