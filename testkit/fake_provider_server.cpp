#include "testkit/fake_provider_server.h"

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>
#include <exception>
#include <future>
#include <optional>
#include <thread>

#include "base/text.h"

namespace testkit {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string SseEvent(std::string_view data, std::string_view event) {
  std::string out;
  if (!event.empty()) {
    out.append("event: ").append(event).append("\n");
  }
  // A line break in the data starts another data line, as the format has it.
  for (;;) {
    const std::size_t end = data.find('\n');
    out.append("data: ").append(data.substr(0, end)).append("\n");
    if (end == std::string_view::npos) break;
    data.remove_prefix(end + 1);
  }
  out.append("\n");
  return out;
}

namespace {

// A request body larger than this is refused while it streams in (the connection is dropped).
constexpr std::size_t kBodyLimit = 64 << 20;
// The request line and header fields together may not be larger than this.
constexpr std::uint32_t kHeaderLimit = 1 << 20;
// The longest WebSocket message read from a client.
constexpr std::size_t kMessageLimit = 64 << 20;

std::string_view PathOf(std::string_view target) { return target.substr(0, target.find('?')); }

struct HttpRoute {
  std::vector<ScriptedResponse> responses;
  std::size_t next = 0;
  FakeProviderServer::Answerer answer;  // when set, answers instead of `responses`
};

struct WebSocketRouteState {
  FakeProviderServer::WebSocketHandler reply;
  std::size_t connections = 0;
};

// An accepted TCP connection; the socket moves into a WebSocket stream on upgrade.
struct Connection {
  explicit Connection(tcp::socket socket, std::size_t number)
      : socket(std::move(socket)), number(number) {}
  tcp::socket socket;
  std::size_t number;
  std::optional<websocket::stream<tcp::socket>> ws;

  tcp::socket& lowest() { return ws ? ws->next_layer() : socket; }
  // Closes the network connection at once (no WebSocket close frame).
  void Cut() {
    error_code ignored;
    lowest().shutdown(tcp::socket::shutdown_both, ignored);
    lowest().close(ignored);
  }
};

}  // namespace

struct FakeProviderServer::Impl {
  Impl() : acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port = acceptor.local_endpoint().port();
    asio::co_spawn(io, Listen(), asio::detached);
    thread = std::thread([this] { io.run(); });
  }

  ~Impl() {
    // Pauses, hangs and reads waiting on clients are dropped with the I/O context.
    io.stop();
    thread.join();
  }

  // Runs `work` on the I/O thread and waits for it.
  void OnIoThread(const std::function<void()>& work) {
    if (io.get_executor().running_in_this_thread()) {
      work();
      return;
    }
    std::promise<void> done;
    asio::post(io, [&] {
      work();
      done.set_value();
    });
    done.get_future().wait();
  }

  asio::awaitable<void> Listen() {
    for (;;) {
      error_code ec;
      tcp::socket socket =
          co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
      if (ec) {
        if (ec == asio::error::operation_aborted) co_return;
        continue;
      }
      std::size_t number;
      {
        std::lock_guard lock(mutex);
        number = ++connections;
      }
      auto connection = std::make_shared<Connection>(std::move(socket), number);
      open[number] = connection;
      asio::co_spawn(io, Session(connection), asio::detached);
    }
  }

  // Writes all of `bytes`; false when the connection is gone.
  static asio::awaitable<bool> Write(tcp::socket& socket, std::string_view bytes) {
    error_code ec;
    co_await asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()),
                               asio::redirect_error(asio::use_awaitable, ec));
    co_return !ec;
  }

  static asio::awaitable<void> Pause(std::chrono::milliseconds pause) {
    if (pause <= std::chrono::milliseconds::zero()) co_return;
    asio::steady_timer timer(co_await asio::this_coro::executor, pause);
    error_code ignored;
    co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ignored));
  }

  // Sends `response` as scripted. True when the connection may carry another request.
  static asio::awaitable<bool> Answer(Connection& connection, const ScriptedResponse& response,
                                      bool keep_alive) {
    tcp::socket& socket = connection.socket;
    const bool chunked = response.chunked || response.pieces.size() > 1 ||
                         (response.pieces.size() == 1 &&
                          response.pieces[0].pause_before > std::chrono::milliseconds::zero());
    std::string head =
        "HTTP/1.1 " + std::to_string(response.status) + " " +
        std::string(http::obsolete_reason(static_cast<http::status>(response.status))) + "\r\n";
    for (const auto& [name, value] : response.headers) {
      head.append(name).append(": ").append(value).append("\r\n");
    }
    if (chunked) {
      head.append("Transfer-Encoding: chunked\r\n");
    } else {
      std::size_t length = 0;
      for (const TimedPiece& piece : response.pieces) length += piece.bytes.size();
      // A cut body falls short of the length announced.
      if (response.cut) ++length;
      head.append("Content-Length: ").append(std::to_string(length)).append("\r\n");
    }
    const bool ends = response.cut || response.hang;
    if (!keep_alive && !ends) head.append("Connection: close\r\n");
    head.append("\r\n");
    if (!co_await Write(socket, head)) co_return false;

    for (const TimedPiece& piece : response.pieces) {
      co_await Pause(piece.pause_before);
      if (piece.bytes.empty()) continue;  // silence: an empty chunk would end the body
      std::string out;
      if (chunked) {
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", piece.bytes.size());
        out.append(size).append(piece.bytes).append("\r\n");
      } else {
        out = piece.bytes;
      }
      if (!co_await Write(socket, out)) co_return false;
    }
    if (response.cut) {
      connection.Cut();
      co_return false;
    }
    if (response.hang) {
      // Read and drop whatever comes until the client goes away.
      char scratch[4096];
      for (;;) {
        error_code ec;
        co_await socket.async_read_some(asio::buffer(scratch),
                                        asio::redirect_error(asio::use_awaitable, ec));
        if (ec) co_return false;
      }
    }
    if (chunked && !co_await Write(socket, "0\r\n\r\n")) co_return false;
    co_return keep_alive;
  }

  // Records one exchange; its index in the traffic.
  std::size_t Record(Exchange exchange) {
    std::lock_guard lock(mutex);
    traffic.push_back(std::move(exchange));
    return traffic.size() - 1;
  }

  asio::awaitable<void> Session(std::shared_ptr<Connection> connection) {
    try {
      co_await Serve(connection);
    } catch (const std::exception&) {
      // The client went away or sent something unreadable: the connection ends.
    }
    connection->Cut();
    open.erase(connection->number);
  }

  asio::awaitable<void> Serve(std::shared_ptr<Connection> connection) {
    beast::flat_buffer buffer;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.header_limit(kHeaderLimit);
      parser.body_limit(kBodyLimit);
      error_code ec;
      co_await http::async_read_header(connection->socket, buffer, parser,
                                       asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      const auto expect = parser.get().find(http::field::expect);
      if (expect != parser.get().end() &&
          base::AsciiLower(std::string_view(expect->value())) == "100-continue") {
        if (!co_await Write(connection->socket, "HTTP/1.1 100 Continue\r\n\r\n")) co_return;
      }
      co_await http::async_read(connection->socket, buffer, parser,
                                asio::redirect_error(asio::use_awaitable, ec));
      if (ec) co_return;
      http::request<http::string_body> request = parser.release();

      Exchange exchange;
      exchange.method = std::string(request.method_string());
      exchange.target = std::string(request.target());
      for (const auto& field : request) {
        exchange.headers.emplace(base::AsciiLower(std::string_view(field.name_string())),
                                 std::string(field.value()));
      }
      exchange.body = request.body();
      exchange.connection = connection->number;
      exchange.websocket = websocket::is_upgrade(request);
      const std::string path(PathOf(exchange.target));

      ScriptedResponse response;
      std::optional<WebSocketHandler> handler;
      std::size_t ws_number = 0;
      {
        std::lock_guard lock(mutex);
        if (exchange.websocket) {
          if (const auto refused = refusals.find(path); refused != refusals.end()) {
            response = refused->second;
          } else if (const auto route = ws_routes.find(path); route != ws_routes.end()) {
            handler = route->second.reply;
            ws_number = ++route->second.connections;
          } else {
            response = NotFound();
          }
        } else if (const auto route = http_routes.find({exchange.method, path});
                   route != http_routes.end() && route->second.answer) {
          response = route->second.answer(exchange);
        } else if (const auto route = http_routes.find({exchange.method, path});
                   route != http_routes.end() && !route->second.responses.empty()) {
          HttpRoute& state = route->second;
          response = state.responses[std::min(state.next, state.responses.size() - 1)];
          ++state.next;
        } else {
          response = NotFound();
        }
      }

      if (handler) {
        exchange.status = 101;
        const std::size_t index = Record(std::move(exchange));
        co_await RunWebSocket(connection, std::move(request), std::move(buffer), *handler,
                              ws_number, index);
        co_return;
      }
      exchange.status = response.status;
      const bool exchange_was_upgrade = exchange.websocket;
      Record(std::move(exchange));
      // A refused or unrouted upgrade ends its connection.
      const bool keep_alive = request.keep_alive() && !exchange_was_upgrade;
      if (!co_await Answer(*connection, response, keep_alive)) co_return;
    }
  }

  static ScriptedResponse NotFound() {
    ScriptedResponse response;
    response.status = 404;
    response.headers = {{"Content-Type", "text/plain"}};
    response.pieces = {TimedPiece{"no such route\n"}};
    response.chunked = false;
    return response;
  }

  // The state of one WebSocket session shared by its reader and its writer.
  struct WebSocketSession {
    std::deque<WebSocketReply> replies;
    bool writing = false;
    bool done = false;
  };

  asio::awaitable<void> RunWebSocket(std::shared_ptr<Connection> connection,
                                     http::request<http::string_body> request,
                                     beast::flat_buffer buffer, WebSocketHandler handler,
                                     std::size_t ws_number, std::size_t index) {
    connection->ws.emplace(std::move(connection->socket));
    websocket::stream<tcp::socket>& ws = *connection->ws;
    websocket::permessage_deflate deflate;
    deflate.server_enable = true;
    ws.set_option(deflate);
    ws.read_message_max(kMessageLimit);
    ws.auto_fragment(false);
    // A client that writes frames before the handshake's answer is not one we serve.
    if (buffer.size() > 0) co_return;
    error_code ec;
    co_await ws.async_accept(request, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) co_return;

    auto session = std::make_shared<WebSocketSession>();
    beast::flat_buffer incoming;
    for (;;) {
      co_await ws.async_read(incoming, asio::redirect_error(asio::use_awaitable, ec));
      if (ec) break;
      std::string message = beast::buffers_to_string(incoming.data());
      incoming.consume(incoming.size());
      const bool text = ws.got_text();
      {
        std::lock_guard lock(mutex);
        traffic[index].messages.push_back(message);
      }
      if (!text || session->done) continue;
      session->replies.push_back(handler(message, ws_number));
      if (!session->writing) {
        session->writing = true;
        asio::co_spawn(io, WriteReplies(connection, session), asio::detached);
      }
    }
    session->done = true;
  }

  static asio::awaitable<void> WriteReplies(std::shared_ptr<Connection> connection,
                                            std::shared_ptr<WebSocketSession> session) {
    websocket::stream<tcp::socket>& ws = *connection->ws;
    while (!session->replies.empty() && !session->done) {
      WebSocketReply reply = std::move(session->replies.front());
      session->replies.pop_front();
      for (const TimedPiece& frame : reply.frames) {
        co_await Pause(frame.pause_before);
        if (session->done) break;
        error_code ec;
        ws.text(true);
        co_await ws.async_write(asio::buffer(frame.bytes),
                                asio::redirect_error(asio::use_awaitable, ec));
        if (ec) session->done = true;
      }
      if (session->done) break;
      if (reply.drop_after) {
        session->done = true;
        connection->Cut();
      } else if (reply.close_after) {
        session->done = true;
        error_code ec;
        co_await ws.async_close(websocket::close_code::normal,
                                asio::redirect_error(asio::use_awaitable, ec));
      }
    }
    session->writing = false;
  }

  asio::io_context io;
  tcp::acceptor acceptor;
  int port = 0;
  std::thread thread;
  // Open connections by number; used on the I/O thread only.
  std::map<std::size_t, std::shared_ptr<Connection>> open;

  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, HttpRoute> http_routes;
  std::map<std::string, WebSocketRouteState> ws_routes;
  std::map<std::string, ScriptedResponse> refusals;
  std::vector<Exchange> traffic;
  std::size_t connections = 0;
};

FakeProviderServer::FakeProviderServer() : impl_(std::make_unique<Impl>()) {}

FakeProviderServer::~FakeProviderServer() = default;

int FakeProviderServer::port() const { return impl_->port; }

std::string FakeProviderServer::Url(std::string_view target) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(target);
}

std::string FakeProviderServer::WebSocketUrl(std::string_view target) const {
  return "ws://127.0.0.1:" + std::to_string(impl_->port) + std::string(target);
}

void FakeProviderServer::Route(std::string method, std::string path,
                               std::vector<ScriptedResponse> responses) {
  std::lock_guard lock(impl_->mutex);
  impl_->http_routes[{std::move(method), std::move(path)}] = HttpRoute{std::move(responses), 0, {}};
}

void FakeProviderServer::ComputedRoute(std::string method, std::string path, Answerer answer) {
  std::lock_guard lock(impl_->mutex);
  impl_->http_routes[{std::move(method), std::move(path)}] = HttpRoute{{}, 0, std::move(answer)};
}

void FakeProviderServer::WebSocketRoute(std::string path, WebSocketHandler reply) {
  std::lock_guard lock(impl_->mutex);
  impl_->refusals.erase(path);
  impl_->ws_routes[std::move(path)] = WebSocketRouteState{std::move(reply), 0};
}

void FakeProviderServer::RefuseWebSocket(std::string path, ScriptedResponse response) {
  std::lock_guard lock(impl_->mutex);
  impl_->refusals[std::move(path)] = std::move(response);
}

std::vector<FakeProviderServer::Exchange> FakeProviderServer::Traffic() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->traffic;
}

std::size_t FakeProviderServer::Connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

void FakeProviderServer::DropConnections() {
  impl_->OnIoThread([this] {
    for (auto& [number, connection] : impl_->open) connection->Cut();
  });
}

}  // namespace testkit
