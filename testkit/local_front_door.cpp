#include "testkit/local_front_door.h"

#include <boost/asio.hpp>

#include <array>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace testkit {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// The first bytes that tell the two kinds of connection apart.
constexpr std::string_view kHttp2Preface = "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n";
constexpr std::string_view kWebSocketRequest = "GET /ws ";
// How long a new connection may take to show which kind it is.
constexpr std::chrono::seconds kPeekTimeout{10};

enum class Route { kUndecided, kGrpc, kWebSocket, kRefused };

// Where the bytes seen so far go. `kUndecided` while they still fit one of the two starts.
Route Classify(std::string_view seen) {
  bool undecided = false;
  for (const auto& [start, route] :
       {std::pair{kHttp2Preface, Route::kGrpc}, std::pair{kWebSocketRequest, Route::kWebSocket}}) {
    if (seen.starts_with(start)) return route;
    if (start.starts_with(seen)) undecided = true;
  }
  return undecided ? Route::kUndecided : Route::kRefused;
}

// One accepted connection: peeks, then relays both ways.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket client, int grpc_port, int websocket_port)
      : client_(std::move(client)),
        upstream_(client_.get_executor()),
        timer_(client_.get_executor()),
        grpc_port_(grpc_port),
        websocket_port_(websocket_port) {}

  void Start() {
    timer_.expires_after(kPeekTimeout);
    timer_.async_wait([self = shared_from_this()](boost::system::error_code error) {
      if (!error) self->CloseBoth();
    });
    Peek();
  }

 private:
  struct Direction {
    std::array<char, 64 * 1024> buffer;
    bool ended = false;
  };

  void Peek() {
    client_.async_read_some(
        asio::buffer(to_upstream_.buffer),
        [self = shared_from_this()](boost::system::error_code error, std::size_t size) {
          if (error) return self->CloseBoth();
          self->seen_.append(self->to_upstream_.buffer.data(), size);
          switch (Classify(self->seen_)) {
            case Route::kUndecided:
              return self->Peek();
            case Route::kRefused:
              return self->CloseBoth();
            case Route::kGrpc:
              return self->Open(self->grpc_port_);
            case Route::kWebSocket:
              return self->Open(self->websocket_port_);
          }
        });
  }

  void Open(int port) {
    timer_.cancel();
    upstream_.async_connect(
        tcp::endpoint(asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)),
        [self = shared_from_this()](boost::system::error_code error) {
          if (error) return self->CloseBoth();
          asio::async_write(self->upstream_, asio::buffer(self->seen_),
                            [self](boost::system::error_code error, std::size_t) {
                              if (error) return self->CloseBoth();
                              self->Relay(self->client_, self->upstream_, self->to_upstream_);
                              self->Relay(self->upstream_, self->client_, self->to_client_);
                            });
        });
  }

  void Relay(tcp::socket& from, tcp::socket& to, Direction& direction) {
    from.async_read_some(
        asio::buffer(direction.buffer), [self = shared_from_this(), &from, &to, &direction](
                                            boost::system::error_code error, std::size_t size) {
          if (error == asio::error::eof) {
            // Pass the half close on; the connection ends once both sides have closed.
            boost::system::error_code ignored;
            to.shutdown(tcp::socket::shutdown_send, ignored);
            direction.ended = true;
            if (self->to_upstream_.ended && self->to_client_.ended) self->CloseBoth();
            return;
          }
          if (error) return self->CloseBoth();
          asio::async_write(
              to, asio::buffer(direction.buffer.data(), size),
              [self, &from, &to, &direction](boost::system::error_code error, std::size_t) {
                if (error) return self->CloseBoth();
                self->Relay(from, to, direction);
              });
        });
  }

  void CloseBoth() {
    boost::system::error_code ignored;
    timer_.cancel();
    client_.shutdown(tcp::socket::shutdown_both, ignored);
    client_.close(ignored);
    upstream_.shutdown(tcp::socket::shutdown_both, ignored);
    upstream_.close(ignored);
  }

  tcp::socket client_;
  tcp::socket upstream_;
  asio::steady_timer timer_;
  int grpc_port_;
  int websocket_port_;
  std::string seen_;
  Direction to_upstream_;
  Direction to_client_;
};

tcp::endpoint ParseAddress(const std::string& address) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) throw std::runtime_error("address without port: " + address);
  std::string host = address.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  boost::system::error_code error;
  const auto ip = asio::ip::make_address(host, error);
  const int port = std::atoi(address.c_str() + colon + 1);
  if (error || port < 0 || port > 65535) throw std::runtime_error("bad address: " + address);
  return tcp::endpoint(ip, static_cast<unsigned short>(port));
}

}  // namespace

struct LocalFrontDoor::Impl {
  explicit Impl(const Options& options) : options(options), acceptor(io) {
    const tcp::endpoint endpoint = ParseAddress(options.address);
    boost::system::error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error) acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
      throw std::runtime_error("cannot listen on " + options.address + ": " + error.message());
    }
    local = acceptor.local_endpoint();
    Accept();
    thread = std::thread([this] { io.run(); });
  }

  ~Impl() {
    io.stop();
    if (thread.joinable()) thread.join();
  }

  void Accept() {
    acceptor.async_accept([this](boost::system::error_code error, tcp::socket socket) {
      if (!error) {
        std::make_shared<Session>(std::move(socket), options.grpc_port, options.websocket_port)
            ->Start();
      }
      if (acceptor.is_open()) Accept();
    });
  }

  Options options;
  asio::io_context io;
  tcp::acceptor acceptor;
  tcp::endpoint local;
  std::thread thread;
};

LocalFrontDoor::LocalFrontDoor(Options options) : impl_(std::make_unique<Impl>(options)) {}

LocalFrontDoor::~LocalFrontDoor() = default;

int LocalFrontDoor::port() const { return impl_->local.port(); }

std::string LocalFrontDoor::address() const {
  const auto& endpoint = impl_->local;
  const auto host = endpoint.address().to_string();
  return (endpoint.address().is_v6() ? "[" + host + "]" : host) + ":" +
         std::to_string(endpoint.port());
}

}  // namespace testkit
