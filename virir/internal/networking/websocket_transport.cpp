#include "virir/internal/networking/websocket_transport.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "base/base64.h"
#include "base/text.h"

namespace networking {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace websocket_close {

std::string_view Name(std::uint16_t code) {
  switch (code) {
    case 1000:
      return "normal closure";
    case 1001:
      return "going away";
    case 1002:
      return "protocol error";
    case 1003:
      return "unsupported data";
    case 1005:
      return "no status received";
    case 1006:
      return "abnormal closure";
    case 1007:
      return "invalid frame payload data";
    case 1008:
      return "policy violation";
    case 1009:
      return "message too big";
    case 1010:
      return "mandatory extension";
    case 1011:
      return "internal server error";
    case 1012:
      return "service restart";
    case 1013:
      return "try again later";
    case 1015:
      return "TLS handshake";
    default:
      return "";
  }
}

}  // namespace websocket_close

std::string WebSocketAddress::URL() const { return scheme + "://" + host + path; }

namespace {

std::atomic<std::uint64_t> next_transport_id{1};

// The host and port of an address's host part; the scheme's port when none is given.
void SplitAddress(const WebSocketAddress& address, std::string& host, std::string& port) {
  const std::string_view text = address.host;
  host.clear();
  port.clear();
  if (text.starts_with("[")) {
    const std::size_t close = text.find(']');
    host = std::string(text.substr(1, close == std::string_view::npos ? text.npos : close - 1));
    if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == ':') {
      port = std::string(text.substr(close + 2));
    }
  } else {
    const std::size_t colon = text.rfind(':');
    if (colon != std::string_view::npos && text.find(':') == colon) {
      host = std::string(text.substr(0, colon));
      port = std::string(text.substr(colon + 1));
    } else {
      host = std::string(text);
    }
  }
  if (port.empty()) port = address.scheme == "wss" ? "443" : "80";
}

std::string JoinHostPort(const std::string& host, const std::string& port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

websocket::stream_base::timeout NoTimeouts() {
  websocket::stream_base::timeout timeouts{};
  timeouts.handshake_timeout = websocket::stream_base::none();
  timeouts.idle_timeout = websocket::stream_base::none();
  timeouts.keep_alive_pings = false;
  return timeouts;
}

bool IsIPAddress(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// The fields the upgrade request sets itself, which a caller's header fields never replace.
bool IsUpgradeOwnField(std::string_view name) {
  static constexpr std::string_view kOwn[] = {"host",           "connection",        "upgrade",
                                              "content-length", "transfer-encoding", "expect"};
  for (std::string_view own : kOwn) {
    if (base::EqualsIgnoringAsciiCase(name, own)) return true;
  }
  return base::StartsWithIgnoringAsciiCase(name, "sec-websocket-");
}

bool IsTokenByte(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

base::Result<void> CheckHandshakeHeaders(
    const std::vector<std::pair<std::string, std::string>>& headers) {
  for (const auto& [name, value] : headers) {
    if (name.empty()) return base::Fail("invalid WebSocket handshake header: empty name");
    for (const char c : name) {
      if (!IsTokenByte(static_cast<unsigned char>(c))) {
        return base::Fail("invalid WebSocket handshake header name");
      }
    }
    if (IsUpgradeOwnField(name)) {
      return base::Fail("WebSocket handshake header " + name + " is set by the upgrade itself");
    }
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && byte != '\t') || byte == 0x7f) {
        return base::Fail("invalid value of WebSocket handshake header " + name);
      }
    }
  }
  return {};
}

// How a read ended, as WebSocketReadEnd spells it.
template <typename Stream>
WebSocketReadEnd ReadEndOf(Stream& s, const error_code& ec) {
  WebSocketReadEnd end;
  if (ec == websocket::error::closed) {
    const websocket::close_reason& reason = s.reason();
    const std::uint16_t code = reason.code == websocket::close_code::none
                                   ? websocket_close::kNoStatusReceived
                                   : reason.code;
    end.close_code = code;
    end.text = "websocket: close " + std::to_string(code);
    const std::string_view name = websocket_close::Name(code);
    if (!name.empty()) end.text += " (" + std::string(name) + ")";
    if (!reason.reason.empty())
      end.text += ": " + std::string(reason.reason.data(), reason.reason.size());
  } else {
    end.text = ec.message();
  }
  return end;
}

}  // namespace

// The transport's state: its own I/O thread and one WebSocket stream on it. Every operation on
// the stream runs on that thread, so the reader and the one writer never race.
constexpr char kDialCancelled[] = "dial cancelled";

class WebSocketTransport::Impl {
 public:
  using DialDone = std::function<void(std::optional<std::string> error)>;

  Impl() : guard_(asio::make_work_guard(io_)) {
    thread_ = std::thread([this] { io_.run(); });
  }
  virtual ~Impl() = default;

  // Closes the network connection, lets every pending operation finish and joins the thread.
  // Call before destroying.
  void Shutdown() {
    if (!thread_.joinable()) return;
    (void)CloseNetwork();
    guard_.reset();
    thread_.join();
  }

  // Starts `operation` on the I/O thread and waits for the error code it hands to its
  // completion, within the write timeout of `ctx`'s clock. When `ctx` ends or the time passes
  // first, the network connection is closed, which ends the operation, and the error is the
  // context's (unless the operation had finished all the same). Nothing starts on a context
  // that has already ended.
  template <typename Operation>
  base::Result<void> Await(const base::Context& ctx, Operation operation) {
    if (auto err = ctx.Err()) return std::unexpected(*err);
    struct Pending {
      std::mutex mutex;
      std::condition_variable cv;
      std::optional<error_code> ec;
    };
    auto pending = std::make_shared<Pending>();
    asio::post(io_, [operation = std::move(operation), pending]() mutable {
      operation([pending](const error_code& ec) {
        {
          std::lock_guard lock(pending->mutex);
          pending->ec = ec;
        }
        pending->cv.notify_all();
      });
    });
    const base::Context limited = ctx.WithTimeout(write_timeout_);
    std::unique_lock lock(pending->mutex);
    const auto finished = [&pending] { return pending->ec.has_value(); };
    if (!limited.Wait(pending->cv, lock, finished)) {
      lock.unlock();
      (void)CloseNetwork();
      lock.lock();
      pending->cv.wait(lock, finished);
      // An operation that finished before the close took effect did its work.
      if (auto err = limited.Err(); err && *pending->ec) return std::unexpected(*err);
    }
    if (*pending->ec) return base::Fail(pending->ec->message());
    return {};
  }

  // Runs `work` on the I/O thread and waits for the value it hands to its completion.
  template <typename T, typename Work>
  T RunOnThread(Work work) {
    std::promise<T> promise;
    std::future<T> future = promise.get_future();
    asio::post(io_, [&work, &promise] { work([&promise](T value) { promise.set_value(value); }); });
    return future.get();
  }

  base::Result<void> Write(const base::Context& ctx, bool text, std::string_view data) {
    return Await(ctx, [this, text, data](auto done) {
      AnyStream stream = Stream();
      stream.text(text);
      stream.async_write(asio::buffer(data.data(), data.size()),
                         [done](const error_code& ec, std::size_t) { done(ec); });
    });
  }

  base::Result<void> WriteClose(const base::Context& ctx, std::uint16_t code) {
    return Await(ctx, [this, code](auto done) {
      Stream().async_close(websocket::close_reason(code),
                           [done](const error_code& ec) { done(ec); });
    });
  }

  base::Result<void> CloseNetwork() {
    const error_code ec = RunOnThread<error_code>([this](auto done) {
      // A dial step whose completion is already queued must not go on to the next step.
      network_closed_ = true;
      if (resolver_) resolver_->cancel();
      error_code result;
      StreamRef ref = Ref();
      if (ref.plain != nullptr || ref.tls != nullptr) {
        ref.Visit([&result](auto& s) {
          // The stream's timer would otherwise keep the I/O thread until it fires.
          s.set_option(NoTimeouts());
          tcp::socket& socket = beast::get_lowest_layer(s).socket();
          if (!socket.is_open()) return;
          error_code ignored;
          socket.shutdown(tcp::socket::shutdown_both, ignored);
          socket.close(result);
        });
      }
      done(result);
    });
    if (ec) return base::Fail(ec.message());
    return {};
  }

  // The refused handshake of the last dial, set on the I/O thread before the dial finishes.
  const std::optional<WebSocketRefusal>& refusal() const { return refusal_; }

  void StartReading(Reader reader) {
    asio::post(io_, [this, reader = std::move(reader)]() mutable {
      reader_ = std::move(reader);
      ReadNext();
    });
  }

  // Starts the dial on the I/O thread; `done` runs there once.
  void StartDial(const WebSocketAddress& address, std::optional<ProxyAddress> proxy,
                 const WebSocketDialOptions& options, DialDone done) {
    asio::post(
        io_, [this, address, proxy = std::move(proxy), options, done = std::move(done)]() mutable {
          address_ = address;
          proxy_ = std::move(proxy);
          dial_done_ = std::move(done);
          write_timeout_ = options.write_timeout;
          idle_timeout_ = options.idle_timeout;
          SplitAddress(address_, host_, port_);
          PrepareStream(options);
          AnyStream stream = Stream();
          stream.read_message_max(options.read_limit);
          stream.auto_fragment(false);
          ConfigureUpgrade(options);
          // No timers of the stream's own during the dial, which the context bounds; the
          // upgrade sets them (SetOpenTimeouts).
          stream.set_option(NoTimeouts());
          Resolve();
        });
  }

  asio::io_context& io() { return io_; }

 protected:
  using PlainStream = websocket::stream<beast::tcp_stream>;
  using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

  // The stream as a WebSocket of either kind; one of the two below is set.
  struct StreamRef {
    PlainStream* plain = nullptr;
    TlsStream* tls = nullptr;
    template <typename F>
    decltype(auto) Visit(F&& f) {
      return plain != nullptr ? f(*plain) : f(*tls);
    }
  };

  virtual void PrepareStream(const WebSocketDialOptions& options) = 0;
  virtual StreamRef Ref() = 0;
  // TLS handshake for "wss"; calls `next` at once for "ws".
  virtual void SecureThen(std::function<void()> next) = 0;

  void Finish(std::optional<std::string> error) {
    if (dial_done_) {
      DialDone done = std::move(dial_done_);
      dial_done_ = nullptr;
      done(std::move(error));
    }
  }

  std::string host_;
  std::string port_;
  std::unique_ptr<tcp::resolver> resolver_;

 private:
  // Every stream operation used, whichever kind the stream is.
  struct AnyStream {
    StreamRef ref;
    void text(bool value) {
      ref.Visit([&](auto& s) { s.text(value); });
    }
    template <typename Handler>
    void async_write(asio::const_buffer buffer, Handler handler) {
      ref.Visit([&](auto& s) { s.async_write(buffer, std::move(handler)); });
    }
    template <typename Handler>
    void async_close(const websocket::close_reason& reason, Handler handler) {
      ref.Visit([&](auto& s) { s.async_close(reason, std::move(handler)); });
    }
    void read_message_max(std::size_t n) {
      ref.Visit([&](auto& s) { s.read_message_max(n); });
    }
    void auto_fragment(bool value) {
      ref.Visit([&](auto& s) { s.auto_fragment(value); });
    }
    void set_option(const websocket::stream_base::timeout& t) {
      ref.Visit([&](auto& s) { s.set_option(t); });
    }
  };

  AnyStream Stream() { return AnyStream{Ref()}; }

  void Resolve() {
    const std::string& host = proxy_ ? proxy_->host : host_;
    const std::string& port = proxy_ ? proxy_->port : port_;
    resolver_ = std::make_unique<tcp::resolver>(io_);
    resolver_->async_resolve(host, port,
                             [this](const error_code& ec, tcp::resolver::results_type results) {
                               if (ec) return Finish(DialError(ec));
                               if (network_closed_) return Finish(kDialCancelled);
                               Connect(std::move(results));
                             });
  }

  std::string DialError(const error_code& ec) const {
    const std::string target =
        proxy_ ? JoinHostPort(proxy_->host, proxy_->port) : JoinHostPort(host_, port_);
    return "dial tcp " + target + ": " + ec.message();
  }

  void Connect(tcp::resolver::results_type results) {
    Ref().Visit([&](auto& s) {
      beast::get_lowest_layer(s).async_connect(results,
                                               [this](const error_code& ec, const tcp::endpoint&) {
                                                 if (ec) return Finish(DialError(ec));
                                                 if (network_closed_) return Finish(kDialCancelled);
                                                 if (proxy_) return Tunnel();
                                                 SecureThen([this] { Upgrade(); });
                                               });
    });
  }

  // Asks the proxy for a tunnel to the live-channel host.
  void Tunnel() {
    const std::string target = JoinHostPort(host_, port_);
    auto request =
        std::make_shared<http::request<http::empty_body>>(http::verb::connect, target, 11);
    request->set(http::field::host, target);
    if (!proxy_->credentials.empty()) {
      request->set(http::field::proxy_authorization,
                   "Basic " + base::EncodeBase64(proxy_->credentials));
    }
    Ref().Visit([&](auto& s) {
      auto& lowest = beast::get_lowest_layer(s);
      http::async_write(
          lowest, *request, [this, request, &lowest](const error_code& ec, std::size_t) {
            if (ec) return Finish("proxy CONNECT: " + ec.message());
            auto parser = std::make_shared<http::response_parser<http::empty_body>>();
            parser->skip(true);
            auto buffer = std::make_shared<beast::flat_buffer>();
            http::async_read(lowest, *buffer, *parser,
                             [this, parser, buffer](const error_code& ec, std::size_t) {
                               if (ec) return Finish("proxy CONNECT: " + ec.message());
                               const auto& response = parser->get();
                               if (response.result() != http::status::ok) {
                                 return Finish("proxy refused CONNECT: " +
                                               std::to_string(response.result_int()) + " " +
                                               std::string(response.reason()));
                               }
                               SecureThen([this] { Upgrade(); });
                             });
          });
    });
  }

  void Upgrade() {
    if (network_closed_) return Finish(kDialCancelled);
    Ref().Visit([&](auto& s) {
      auto response = std::make_shared<websocket::response_type>();
      s.async_handshake(*response, address_.host, address_.path.empty() ? "/" : address_.path,
                        [this, response](const error_code& ec) {
                          if (!ec) {
                            SetOpenTimeouts();
                            return Finish(std::nullopt);
                          }
                          std::string text = "websocket handshake: " + ec.message();
                          if (response->result_int() != 0 &&
                              response->result() != http::status::switching_protocols) {
                            text += " (status " + std::to_string(response->result_int()) + ")";
                            const std::string& body = response->body();
                            refusal_ = WebSocketRefusal{
                                response->result_int(),
                                body.substr(0, std::min(body.size(), WebSocketRefusal::kMaxBody))};
                          }
                          Finish(std::move(text));
                        });
    });
  }

  // The stream's own timers once it is open (WebSocketDialOptions::idle_timeout). The stream
  // arms its timer when an operation starts: the idle timer of the pending read is what ends a
  // closing handshake that the peer began, within half of the idle time.
  void SetOpenTimeouts() {
    const auto idle = std::chrono::duration_cast<websocket::stream_base::duration>(idle_timeout_);
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = idle / 2;
    timeouts.idle_timeout = idle;
    timeouts.keep_alive_pings = true;
    Stream().set_option(timeouts);
  }

  void ReadNext() {
    Ref().Visit([&](auto& s) {
      s.async_read(read_buffer_, [this, &s](const error_code& ec, std::size_t) {
        if (ec) {
          const WebSocketReadEnd end = ReadEndOf(s, ec);
          if (reader_.end) reader_.end(end);
          return;
        }
        if (s.got_text() || s.got_binary()) {
          std::string data = beast::buffers_to_string(read_buffer_.data());
          if (reader_.message) reader_.message(std::move(data));
        }
        read_buffer_.consume(read_buffer_.size());
        ReadNext();
      });
    });
  }

  // The upgrade request's extra header fields and compression offer.
  void ConfigureUpgrade(const WebSocketDialOptions& options) {
    if (options.offer_compression) {
      websocket::permessage_deflate deflate;
      deflate.client_enable = true;
      Ref().Visit([&](auto& s) { s.set_option(deflate); });
    }
    if (!options.handshake_headers.empty()) {
      Ref().Visit([&](auto& s) {
        s.set_option(websocket::stream_base::decorator(
            [headers = options.handshake_headers](websocket::request_type& request) {
              for (const auto& [name, value] : headers) request.erase(name);
              for (const auto& [name, value] : headers) request.insert(name, value);
            }));
      });
    }
  }

 public:
  // One message pulled by the caller (WebSocketTransport::Read).
  base::Result<std::string> Read(const base::Context& ctx) {
    if (auto err = ctx.Err()) return std::unexpected(*err);
    struct Pending {
      std::mutex mutex;
      std::condition_variable cv;
      bool done = false;
      std::optional<std::string> data;
      std::string error;
    };
    auto pending = std::make_shared<Pending>();
    asio::post(io_, [this, pending] {
      Ref().Visit([&](auto& s) {
        s.async_read(read_buffer_, [this, &s, pending](const error_code& ec, std::size_t) {
          std::optional<std::string> data;
          std::string error;
          if (ec) {
            error = ReadEndOf(s, ec).text;
          } else {
            data = beast::buffers_to_string(read_buffer_.data());
          }
          read_buffer_.consume(read_buffer_.size());
          {
            std::lock_guard lock(pending->mutex);
            pending->done = true;
            pending->data = std::move(data);
            pending->error = std::move(error);
          }
          pending->cv.notify_all();
        });
      });
    });
    std::unique_lock lock(pending->mutex);
    const auto finished = [&pending] { return pending->done; };
    if (!ctx.Wait(pending->cv, lock, finished)) {
      lock.unlock();
      (void)CloseNetwork();
      lock.lock();
      pending->cv.wait(lock, finished);
      if (!pending->data) return std::unexpected(*ctx.Err());
    }
    if (!pending->data) return base::Fail(pending->error);
    return std::move(*pending->data);
  }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::thread thread_;
  WebSocketAddress address_;
  std::optional<ProxyAddress> proxy_;
  DialDone dial_done_;
  // Set by CloseNetwork, on the I/O thread.
  bool network_closed_ = false;
  base::Clock::Duration write_timeout_{};
  std::chrono::nanoseconds idle_timeout_{};
  Reader reader_;
  beast::flat_buffer read_buffer_;
  std::optional<WebSocketRefusal> refusal_;
};

namespace {

class PlainImpl final : public WebSocketTransport::Impl {
 protected:
  void PrepareStream(const WebSocketDialOptions&) override {
    stream_ = std::make_unique<PlainStream>(io());
  }
  StreamRef Ref() override { return StreamRef{stream_.get(), nullptr}; }
  void SecureThen(std::function<void()> next) override { next(); }

 public:
  ~PlainImpl() override { Shutdown(); }

 private:
  std::unique_ptr<PlainStream> stream_;
};

class TlsImpl final : public WebSocketTransport::Impl {
 protected:
  void PrepareStream(const WebSocketDialOptions& options) override {
    tls_ = std::make_unique<ssl::context>(ssl::context::tls_client);
    tls_->set_default_verify_paths();
    tls_->set_verify_mode(ssl::verify_peer);
    SSL_CTX_set_min_proto_version(tls_->native_handle(), TLS1_2_VERSION);
    if (!options.extra_trusted_pem.empty()) {
      error_code ignored;
      tls_->add_certificate_authority(asio::buffer(options.extra_trusted_pem), ignored);
    }
    stream_ = std::make_unique<TlsStream>(io(), *tls_);
  }
  StreamRef Ref() override { return StreamRef{nullptr, stream_.get()}; }
  void SecureThen(std::function<void()> next) override {
    auto& tls = stream_->next_layer();
    if (!IsIPAddress(host_)) SSL_set_tlsext_host_name(tls.native_handle(), host_.c_str());
    tls.set_verify_callback(ssl::host_name_verification(host_));
    tls.async_handshake(ssl::stream_base::client,
                        [this, next = std::move(next)](const error_code& ec) {
                          if (ec) return Finish("TLS handshake: " + ec.message());
                          next();
                        });
  }

 public:
  ~TlsImpl() override { Shutdown(); }

 private:
  std::unique_ptr<ssl::context> tls_;
  std::unique_ptr<TlsStream> stream_;
};

}  // namespace

base::Result<std::unique_ptr<WebSocketTransport>> WebSocketTransport::Dial(
    const base::Context& ctx, const WebSocketAddress& address, const WebSocketDialOptions& options,
    WebSocketRefusal* refusal) {
  if (address.scheme != "ws" && address.scheme != "wss") {
    return base::Fail("unsupported WebSocket scheme \"" + address.scheme + "\"");
  }
  std::string host;
  std::string port;
  SplitAddress(address, host, port);
  if (host.empty()) return base::Fail("WebSocket address has no host");
  if (auto checked = CheckHandshakeHeaders(options.handshake_headers); !checked) {
    return std::unexpected(checked.error());
  }
  base::Result<std::optional<ProxyAddress>> proxy = std::optional<ProxyAddress>();
  if (!options.direct) proxy = ProxyFor(address.scheme, host, port, options.environment);
  if (!proxy) return std::unexpected(proxy.error());

  std::unique_ptr<Impl> impl;
  if (address.scheme == "wss") {
    impl = std::make_unique<TlsImpl>();
  } else {
    impl = std::make_unique<PlainImpl>();
  }

  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool finished = false;
    std::optional<std::string> error;
  } state;
  impl->StartDial(address, std::move(*proxy), options, [&state](std::optional<std::string> error) {
    std::lock_guard lock(state.mutex);
    state.finished = true;
    state.error = std::move(error);
    state.cv.notify_all();
  });

  const base::Context limited = ctx.WithTimeout(options.handshake_timeout);
  std::unique_lock lock(state.mutex);
  if (!limited.Wait(state.cv, lock, [&state] { return state.finished; })) {
    lock.unlock();
    (void)impl->CloseNetwork();
    lock.lock();
    state.cv.wait(lock, [&state] { return state.finished; });
    lock.unlock();
    impl.reset();
    if (auto err = limited.Err()) return std::unexpected(*err);
    return base::Fail(kDialCancelled);
  }
  if (state.error) {
    lock.unlock();
    if (refusal != nullptr && impl->refusal()) *refusal = *impl->refusal();
    impl.reset();
    return base::Fail(*state.error);
  }
  lock.unlock();
  return std::unique_ptr<WebSocketTransport>(new WebSocketTransport(std::move(impl)));
}

WebSocketTransport::WebSocketTransport(std::unique_ptr<Impl> impl)
    : impl_(std::move(impl)), id_(next_transport_id.fetch_add(1)) {}

WebSocketTransport::~WebSocketTransport() { impl_.reset(); }

void WebSocketTransport::StartReading(Reader reader) { impl_->StartReading(std::move(reader)); }

base::Result<std::string> WebSocketTransport::Read(const base::Context& ctx) {
  return impl_->Read(ctx);
}

base::Result<void> WebSocketTransport::WriteText(const base::Context& ctx, std::string_view text) {
  return impl_->Write(ctx, true, text);
}

base::Result<void> WebSocketTransport::WriteBinary(const base::Context& ctx,
                                                   std::string_view bytes) {
  return impl_->Write(ctx, false, bytes);
}

base::Result<void> WebSocketTransport::WriteClose(const base::Context& ctx, std::uint16_t code) {
  return impl_->WriteClose(ctx, code);
}

base::Result<void> WebSocketTransport::WriteText(std::string_view text) {
  return WriteText(base::Context(), text);
}

base::Result<void> WebSocketTransport::WriteBinary(std::string_view bytes) {
  return WriteBinary(base::Context(), bytes);
}

base::Result<void> WebSocketTransport::CloseNetwork() { return impl_->CloseNetwork(); }

}  // namespace networking
