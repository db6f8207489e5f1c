#include "virir/internal/networking/tests/websocket_script_server.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <stdexcept>
#include <thread>

namespace networking::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// --- ScriptPeer ---

std::optional<PeerMessage> ScriptPeer::Next(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  cv_.wait_for(lock, timeout, [this] { return !received_.empty() || ended_; });
  if (received_.empty()) return std::nullopt;
  PeerMessage message = std::move(received_.front());
  received_.pop_front();
  return message;
}

bool ScriptPeer::WaitEnded(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  return cv_.wait_for(lock, timeout, [this] { return ended_; });
}

std::optional<std::uint16_t> ScriptPeer::close_code() const {
  std::lock_guard lock(mutex_);
  return close_code_;
}

bool ScriptPeer::Ping(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  const int before = pongs_;
  lock.unlock();
  SendPing();
  lock.lock();
  return cv_.wait_for(lock, timeout, [&] { return pongs_ > before; });
}

void ScriptPeer::Ponged() {
  {
    std::lock_guard lock(mutex_);
    ++pongs_;
  }
  cv_.notify_all();
}

void ScriptPeer::Received(PeerMessage message) {
  {
    std::lock_guard lock(mutex_);
    received_.push_back(std::move(message));
  }
  cv_.notify_all();
}

void ScriptPeer::Ended(std::optional<std::uint16_t> close_code) {
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    close_code_ = close_code;
  }
  cv_.notify_all();
}

namespace {

// One accepted WebSocket of either kind, living on the server's I/O thread.
template <typename Stream>
class Peer final : public ScriptPeer, public std::enable_shared_from_this<Peer<Stream>> {
 public:
  Peer(std::unique_ptr<Stream> stream, bool read) : stream_(std::move(stream)), read_(read) {
    stream_->auto_fragment(false);
    stream_->read_message_max(64 * 1024 * 1024);
    stream_->control_callback([this](websocket::frame_type kind, beast::string_view) {
      if (kind == websocket::frame_type::pong) Ponged();
    });
  }

  void Start() {
    if (read_) ReadNext();
  }

  void SendText(std::string text) override { Queue(Op{Op::kText, std::move(text), 0}); }
  void SendBinary(std::string bytes) override { Queue(Op{Op::kBinary, std::move(bytes), 0}); }
  void SendClose(std::uint16_t code, std::string reason) override {
    Queue(Op{Op::kClose, std::move(reason), code});
  }
  void SendRaw(std::string bytes) override { Queue(Op{Op::kRaw, std::move(bytes), 0}); }
  void Drop() override {
    auto self = this->shared_from_this();
    asio::post(stream_->get_executor(), [self] {
      error_code ignored;
      auto& socket = beast::get_lowest_layer(*self->stream_).socket();
      socket.shutdown(tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    });
  }

 private:
  void SendPing() override { Queue(Op{Op::kPing, "", 0}); }

  struct Op {
    enum Kind { kText, kBinary, kClose, kRaw, kPing } kind;
    std::string data;
    std::uint16_t code;
  };

  void Queue(Op op) {
    auto self = this->shared_from_this();
    asio::post(stream_->get_executor(), [self, op = std::move(op)]() mutable {
      self->ops_.push_back(std::move(op));
      if (self->ops_.size() == 1) self->WriteNext();
    });
  }

  void WriteNext() {
    if (ops_.empty()) return;
    auto self = this->shared_from_this();
    Op& op = ops_.front();
    const auto done = [self](const error_code&, std::size_t = 0) {
      self->ops_.pop_front();
      self->WriteNext();
    };
    if (op.kind == Op::kPing) {
      stream_->async_ping({}, [done](const error_code& ec) { done(ec); });
      return;
    }
    if (op.kind == Op::kRaw) {
      asio::async_write(stream_->next_layer(), asio::buffer(op.data), done);
      return;
    }
    if (op.kind == Op::kClose) {
      stream_->async_close(
          websocket::close_reason(static_cast<websocket::close_code>(op.code), op.data),
          [done](const error_code& ec) { done(ec); });
      return;
    }
    stream_->text(op.kind == Op::kText);
    stream_->async_write(asio::buffer(op.data), done);
  }

  void ReadNext() {
    auto self = this->shared_from_this();
    stream_->async_read(buffer_, [self](const error_code& ec, std::size_t) {
      if (ec) {
        std::optional<std::uint16_t> code;
        if (ec == websocket::error::closed) code = self->stream_->reason().code;
        self->Ended(code);
        return;
      }
      self->Received(
          PeerMessage{self->stream_->got_text(), beast::buffers_to_string(self->buffer_.data())});
      self->buffer_.consume(self->buffer_.size());
      self->ReadNext();
    });
  }

  std::unique_ptr<Stream> stream_;
  const bool read_;
  beast::flat_buffer buffer_;
  std::deque<Op> ops_;
};

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace

// --- ScriptServer ---

class ScriptServer::Impl {
 public:
  // The receive buffer of a server that does not read.
  static constexpr int kStuckReceiveBuffer = 16 * 1024;

  explicit Impl(Options options)
      : options_(std::move(options)),
        acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    if (options_.tls) {
      tls_ = std::make_unique<ssl::context>(ssl::context::tls_server);
      tls_->use_certificate_chain(asio::buffer(options_.tls->certificate_pem));
      tls_->use_private_key(asio::buffer(options_.tls->key_pem), ssl::context::pem);
    }
    if (!options_.read) {
      // Set before connections arrive, so that the kernel does not grow it on its own.
      acceptor_.set_option(asio::socket_base::receive_buffer_size(kStuckReceiveBuffer));
    }
    AcceptNext();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~Impl() {
    asio::post(io_, [this] {
      error_code ignored;
      acceptor_.close(ignored);
    });
    io_.stop();
    thread_.join();
  }

  int port() const { return acceptor_.local_endpoint().port(); }

  std::shared_ptr<ScriptPeer> Accept(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    cv_.wait_for(lock, timeout, [this] { return !accepted_.empty(); });
    if (accepted_.empty()) return nullptr;
    auto peer = accepted_.front();
    accepted_.pop_front();
    return peer;
  }

  void SetRefuseUpgrades(bool refuse) {
    std::lock_guard lock(mutex_);
    refuse_ = refuse;
  }

  std::vector<base::Clock::TimePoint> AcceptTimes() const {
    std::lock_guard lock(mutex_);
    return accept_times_;
  }

 private:
  void AcceptNext() {
    acceptor_.async_accept([this](const error_code& ec, tcp::socket socket) {
      if (ec) return;
      bool refuse;
      {
        std::lock_guard lock(mutex_);
        accept_times_.push_back(options_.clock->Now());
        refuse = refuse_;
      }
      if (refuse) {
        error_code ignored;
        socket.close(ignored);
      } else if (tls_) {
        auto stream = std::make_unique<TlsStream>(std::move(socket), *tls_);
        TlsStream& ref = *stream;
        ref.next_layer().async_handshake(
            ssl::stream_base::server,
            [this, stream = std::move(stream)](const error_code& ec) mutable {
              if (ec) return;
              Upgrade(std::move(stream));
            });
      } else {
        Upgrade(std::make_unique<PlainStream>(std::move(socket)));
      }
      AcceptNext();
    });
  }

  template <typename Stream>
  void Upgrade(std::unique_ptr<Stream> stream) {
    Stream& ref = *stream;
    auto peer = std::make_shared<Peer<Stream>>(std::move(stream), options_.read);
    ref.async_accept([this, peer](const error_code& ec) {
      if (ec) return;
      peer->Start();
      {
        std::lock_guard lock(mutex_);
        accepted_.push_back(peer);
      }
      cv_.notify_all();
    });
  }

  Options options_;
  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::unique_ptr<ssl::context> tls_;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::deque<std::shared_ptr<ScriptPeer>> accepted_;
  std::vector<base::Clock::TimePoint> accept_times_;
  bool refuse_ = false;
};

ScriptServer::ScriptServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}
ScriptServer::~ScriptServer() = default;

std::string ScriptServer::host() const { return "127.0.0.1:" + std::to_string(port()); }
int ScriptServer::port() const { return impl_->port(); }
std::shared_ptr<ScriptPeer> ScriptServer::Accept(std::chrono::milliseconds timeout) {
  return impl_->Accept(timeout);
}
void ScriptServer::SetRefuseUpgrades(bool refuse) { impl_->SetRefuseUpgrades(refuse); }
std::vector<base::Clock::TimePoint> ScriptServer::AcceptTimes() const {
  return impl_->AcceptTimes();
}

// --- Certificates ---

TestCertificate MakeTestCertificate() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  if (key == nullptr || cert == nullptr) throw std::runtime_error("cannot make a key");
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  X509_EXTENSION* san =
      X509V3_EXT_conf_nid(nullptr, &v3, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  X509_add_ext(cert, san, -1);
  X509_EXTENSION_free(san);
  X509_EXTENSION* ca = X509V3_EXT_conf_nid(nullptr, &v3, NID_basic_constraints, "critical,CA:TRUE");
  X509_add_ext(cert, ca, -1);
  X509_EXTENSION_free(ca);
  X509_sign(cert, key, EVP_sha256());

  const auto pem = [](auto write) {
    BIO* bio = BIO_new(BIO_s_mem());
    write(bio);
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    std::string text(data, static_cast<std::size_t>(length));
    BIO_free(bio);
    return text;
  };
  TestCertificate result;
  result.certificate_pem = pem([cert](BIO* bio) { PEM_write_bio_X509(bio, cert); });
  result.key_pem = pem([key](BIO* bio) {
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  });
  X509_free(cert);
  EVP_PKEY_free(key);
  return result;
}

}  // namespace networking::testing
