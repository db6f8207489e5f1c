#pragma once

// A scripted model vendor on a free loopback port, speaking HTTP/1.1 and WebSocket on the same
// port, for the provider clients' tests: each route answers with a status, header fields and
// body pieces sent with pauses between them (server-sent events, JSON lines, silence, a cut
// connection); WebSocket routes answer each received message with frames, or refuse the
// handshake with an HTTP answer. Every exchange is recorded.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testkit {

// Bytes sent after a pause (real time).
struct TimedPiece {
  std::string bytes;
  std::chrono::milliseconds pause_before{0};
};

struct ScriptedResponse {
  unsigned status = 200;
  // Sent as given, followed by the server's own Transfer-Encoding or Content-Length.
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent in order as a chunked body (or with Content-Length when `pieces` is a single piece
  // with no pause and `chunked` is false). An empty piece is a silence of its pause.
  std::vector<TimedPiece> pieces;
  bool chunked = true;
  // After the pieces: close the connection without ending the body (with a Content-Length,
  // one byte more than the pieces is announced).
  bool cut = false;
  // After the pieces: send nothing more until the client goes away.
  bool hang = false;
};

// One "data: ...\n\n" event (with an "event: " line first when `event` is not empty); each line
// of `data` becomes a "data: " line of its own.
std::string SseEvent(std::string_view data, std::string_view event = {});

// What a WebSocket route does with one received text message.
struct WebSocketReply {
  std::vector<TimedPiece> frames;  // text frames, sent in order
  bool close_after = false;        // then close the connection (close frame)
  bool drop_after = false;         // then cut the TCP connection without a close frame
};

class FakeProviderServer {
 public:
  FakeProviderServer();
  ~FakeProviderServer();
  FakeProviderServer(const FakeProviderServer&) = delete;
  FakeProviderServer& operator=(const FakeProviderServer&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>" + target.
  std::string Url(std::string_view target = {}) const;
  // "ws://127.0.0.1:<port>" + target.
  std::string WebSocketUrl(std::string_view target = {}) const;

  // Answers `method` requests to `path` (the target without its query) with the responses in
  // order; the last one repeats. Unrouted requests get 404.
  void Route(std::string method, std::string path, std::vector<ScriptedResponse> responses);
  // Accepts WebSocket upgrades on `path` (permessage-deflate offered by the client is taken);
  // each text message received is answered by `reply` (called on the connection's thread with
  // the message and the number of the connection, counted from 1 per route).
  using WebSocketHandler =
      std::function<WebSocketReply(const std::string& message, std::size_t connection)>;
  void WebSocketRoute(std::string path, WebSocketHandler reply);
  // Refuses WebSocket upgrades on `path` with this HTTP answer.
  void RefuseWebSocket(std::string path, ScriptedResponse response);

  struct Exchange {
    std::string method;
    std::string target;
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
    unsigned status = 0;                // 101 for an accepted upgrade
    bool websocket = false;             // the request asked for a WebSocket upgrade
    std::size_t connection = 0;         // TCP connection number, counted from 1
    std::vector<std::string> messages;  // WebSocket messages received (binary ones too), in order
  };
  // Answers `method` requests to `path` with what `answer` makes of each one (called on the
  // server's thread with the request as it will be recorded; status not yet set).
  using Answerer = std::function<ScriptedResponse(const Exchange& request)>;
  void ComputedRoute(std::string method, std::string path, Answerer answer);
  // Every request and WebSocket session so far, in arrival order.
  std::vector<Exchange> Traffic() const;
  // The number of TCP connections accepted so far.
  std::size_t Connections() const;
  // Cuts every open connection (TCP close, no WebSocket close frame).
  void DropConnections();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace testkit
