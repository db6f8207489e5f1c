#include "testkit/nats_test_client.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <charconv>
#include <vector>

#include "testkit/nkeys.h"

namespace testkit {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Words of the message server's client protocol.
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kInfo = "INFO ";
constexpr std::string_view kConnect = "CONNECT ";
constexpr std::string_view kPing = "PING";
constexpr std::string_view kPong = "PONG";
constexpr std::string_view kOk = "+OK";
constexpr std::string_view kErr = "-ERR";
constexpr std::string_view kMsg = "MSG ";

// Longest line and payload taken from the server.
constexpr std::size_t kLineLimit = 1 << 20;
constexpr std::size_t kPayloadLimit = 64 << 20;

// Runs `io` until `done` or `deadline`; true when done.
bool RunUntil(asio::io_context& io, const bool& done, Clock::time_point deadline) {
  while (!done) {
    if (io.stopped()) io.restart();
    if (io.run_one_until(deadline) == 0 && (Clock::now() >= deadline || io.stopped())) break;
  }
  return done;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  while (at < line.size()) {
    const auto start = line.find_first_not_of(" \t", at);
    if (start == std::string_view::npos) break;
    auto end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    at = end;
  }
  return fields;
}

}  // namespace

// A byte stream with bounded waits; one pending read at a time, kept across time-outs.
class NatsTestClient::Transport {
 public:
  virtual ~Transport() = default;
  // Appends what arrives next to `into`.
  virtual base::Result<void> ReadSome(std::string& into, Clock::time_point deadline) = 0;
  virtual base::Result<void> Write(std::string_view bytes, Clock::time_point deadline) = 0;
  virtual void Close() = 0;

 protected:
  // Opens a TCP connection to host:port.
  static base::Result<void> Connect(asio::io_context& io, tcp::socket& socket,
                                    const std::string& host, int port, Clock::time_point deadline) {
    boost::system::error_code error;
    const auto address = asio::ip::make_address(host, error);
    if (error) return base::Fail("bad host " + host + ": " + error.message());
    bool done = false;
    socket.async_connect(tcp::endpoint(address, static_cast<unsigned short>(port)),
                         [&](boost::system::error_code e) {
                           error = e;
                           done = true;
                         });
    if (!RunUntil(io, done, deadline)) {
      socket.close();
      RunUntil(io, done, Clock::now() + std::chrono::seconds(1));
      return base::Fail("connect timed out");
    }
    if (error) return base::Fail("connect failed: " + error.message());
    return {};
  }

  asio::io_context io_;
};

class NatsTestClient::TcpTransport : public NatsTestClient::Transport {
 public:
  base::Result<void> Open(const std::string& host, int port, Clock::time_point deadline) {
    return Connect(io_, socket_, host, port, deadline);
  }

  base::Result<void> ReadSome(std::string& into, Clock::time_point deadline) override {
    if (!reading_) {
      reading_ = true;
      read_done_ = false;
      socket_.async_read_some(asio::buffer(chunk_),
                              [this](boost::system::error_code e, std::size_t n) {
                                read_error_ = e;
                                read_size_ = n;
                                read_done_ = true;
                              });
    }
    if (!RunUntil(io_, read_done_, deadline)) return base::Fail("read timed out");
    reading_ = false;
    if (read_error_) return base::Fail("read failed: " + read_error_.message());
    into.append(chunk_.data(), read_size_);
    return {};
  }

  base::Result<void> Write(std::string_view bytes, Clock::time_point deadline) override {
    bool done = false;
    boost::system::error_code error;
    asio::async_write(socket_, asio::buffer(bytes.data(), bytes.size()),
                      [&](boost::system::error_code e, std::size_t) {
                        error = e;
                        done = true;
                      });
    if (!RunUntil(io_, done, deadline)) {
      Close();
      RunUntil(io_, done, Clock::now() + std::chrono::seconds(1));
      return base::Fail("write timed out");
    }
    if (error) return base::Fail("write failed: " + error.message());
    return {};
  }

  void Close() override {
    boost::system::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
  }

 private:
  tcp::socket socket_{io_};
  std::array<char, 64 * 1024> chunk_;
  bool reading_ = false;
  bool read_done_ = false;
  boost::system::error_code read_error_;
  std::size_t read_size_ = 0;
};

class NatsTestClient::WebSocketTransport : public NatsTestClient::Transport {
 public:
  base::Result<void> Open(const std::string& host, int port, const std::string& path,
                          Clock::time_point deadline) {
    if (auto connected = Connect(io_, ws_.next_layer(), host, port, deadline); !connected) {
      return connected;
    }
    ws_.binary(true);
    ws_.read_message_max(kPayloadLimit);
    bool done = false;
    boost::system::error_code error;
    ws_.async_handshake(host + ":" + std::to_string(port), path, [&](boost::system::error_code e) {
      error = e;
      done = true;
    });
    if (!RunUntil(io_, done, deadline)) {
      Close();
      RunUntil(io_, done, Clock::now() + std::chrono::seconds(1));
      return base::Fail("WebSocket handshake timed out");
    }
    if (error) return base::Fail("WebSocket handshake failed: " + error.message());
    return {};
  }

  base::Result<void> ReadSome(std::string& into, Clock::time_point deadline) override {
    if (!reading_) {
      reading_ = true;
      read_done_ = false;
      ws_.async_read(message_, [this](boost::system::error_code e, std::size_t) {
        read_error_ = e;
        read_done_ = true;
      });
    }
    if (!RunUntil(io_, read_done_, deadline)) return base::Fail("read timed out");
    reading_ = false;
    if (read_error_) return base::Fail("read failed: " + read_error_.message());
    into += beast::buffers_to_string(message_.data());
    message_.consume(message_.size());
    return {};
  }

  base::Result<void> Write(std::string_view bytes, Clock::time_point deadline) override {
    bool done = false;
    boost::system::error_code error;
    ws_.async_write(asio::buffer(bytes.data(), bytes.size()),
                    [&](boost::system::error_code e, std::size_t) {
                      error = e;
                      done = true;
                    });
    if (!RunUntil(io_, done, deadline)) {
      Close();
      RunUntil(io_, done, Clock::now() + std::chrono::seconds(1));
      return base::Fail("write timed out");
    }
    if (error) return base::Fail("write failed: " + error.message());
    return {};
  }

  void Close() override {
    boost::system::error_code ignored;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
    ws_.next_layer().close(ignored);
  }

 private:
  websocket::stream<tcp::socket> ws_{io_};
  beast::flat_buffer message_;
  bool reading_ = false;
  bool read_done_ = false;
  boost::system::error_code read_error_;
};

base::Result<std::unique_ptr<NatsTestClient>> NatsTestClient::DialTcp(int port, std::string host) {
  auto transport = std::make_unique<TcpTransport>();
  if (auto opened = transport->Open(host, port, Clock::now() + kTimeout); !opened) {
    return std::unexpected(opened.error());
  }
  return std::unique_ptr<NatsTestClient>(new NatsTestClient(std::move(transport)));
}

base::Result<std::unique_ptr<NatsTestClient>> NatsTestClient::DialWebSocket(int port,
                                                                            std::string host,
                                                                            std::string path) {
  auto transport = std::make_unique<WebSocketTransport>();
  if (auto opened = transport->Open(host, port, path, Clock::now() + kTimeout); !opened) {
    return std::unexpected(opened.error());
  }
  return std::unique_ptr<NatsTestClient>(new NatsTestClient(std::move(transport)));
}

NatsTestClient::NatsTestClient(std::unique_ptr<Transport> transport)
    : transport_(std::move(transport)) {}

NatsTestClient::~NatsTestClient() { Close(); }

void NatsTestClient::Close() { transport_->Close(); }

base::Result<void> NatsTestClient::Write(std::string_view bytes) {
  return transport_->Write(bytes, Clock::now() + kTimeout);
}

base::Result<std::string> NatsTestClient::ReadLine(std::chrono::milliseconds timeout) {
  return ReadLineUntil(Clock::now() + timeout);
}

base::Result<std::string> NatsTestClient::ReadLineUntil(Deadline deadline) {
  while (true) {
    if (const auto end = buffer_.find(kCrLf); end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + kCrLf.size());
      return line;
    }
    if (buffer_.size() > kLineLimit) return base::Fail("line too long");
    if (auto read = transport_->ReadSome(buffer_, deadline); !read) {
      return std::unexpected(read.error());
    }
  }
}

base::Result<std::string> NatsTestClient::ReadBytesUntil(std::size_t count, Deadline deadline) {
  while (buffer_.size() < count) {
    if (auto read = transport_->ReadSome(buffer_, deadline); !read) {
      return std::unexpected(read.error());
    }
  }
  std::string bytes = buffer_.substr(0, count);
  buffer_.erase(0, count);
  return bytes;
}

base::Result<nlohmann::json> NatsTestClient::Info() {
  if (info_) return *info_;
  auto line = ReadLineUntil(Clock::now() + kTimeout);
  if (!line) return std::unexpected(line.error());
  if (!line->starts_with(kInfo)) return base::Fail("expected INFO, got: " + *line);
  auto info = nlohmann::json::parse(line->substr(kInfo.size()), nullptr, false);
  if (!info.is_object()) return base::Fail("INFO is not a JSON object");
  info_ = std::move(info);
  return *info_;
}

base::Result<std::string> NatsTestClient::NextControlLine(Deadline deadline, bool stop_at_message) {
  while (true) {
    auto line = ReadLineUntil(deadline);
    if (!line) return line;
    if (*line == kPing) {
      if (auto pong = transport_->Write(std::string(kPong) + std::string(kCrLf), deadline); !pong) {
        return std::unexpected(pong.error());
      }
      continue;
    }
    if (line->starts_with(kOk) || line->starts_with(kInfo)) continue;
    if (line->starts_with(kErr)) return base::Fail(*line);
    if (line->starts_with(kMsg)) {
      // MSG <subject> <sid> [reply] <size>
      const auto fields = Fields(*line);
      std::size_t size = 0;
      const auto last = fields.empty() ? std::string_view() : fields.back();
      if ((fields.size() != 4 && fields.size() != 5) ||
          std::from_chars(last.data(), last.data() + last.size(), size).ec != std::errc() ||
          size > kPayloadLimit) {
        return base::Fail("malformed MSG line: " + *line);
      }
      auto payload = ReadBytesUntil(size + kCrLf.size(), deadline);
      if (!payload) return std::unexpected(payload.error());
      if (!payload->ends_with(kCrLf)) return base::Fail("MSG payload not followed by CR LF");
      payload->resize(size);
      messages_.push_back(Message{.subject = std::string(fields[1]),
                                  .sid = std::string(fields[2]),
                                  .reply = fields.size() == 5 ? std::string(fields[3]) : "",
                                  .payload = std::move(*payload)});
      if (stop_at_message) return std::string("MSG");
      continue;
    }
    return line;
  }
}

base::Result<void> NatsTestClient::SignIn(std::string_view jwt, std::string_view raw_seed,
                                          bool echo) {
  auto info = Info();
  if (!info) return std::unexpected(info.error());
  nlohmann::json connect{{"jwt", jwt},   {"verbose", false},  {"pedantic", false}, {"protocol", 1},
                         {"echo", echo}, {"name", "testkit"}, {"lang", "cpp-test"}};
  const std::string nonce = info->value("nonce", "");
  if (!nonce.empty()) {
    connect["sig"] = nkeys::KeyPair::FromSeed(nkeys::Role::kUser, raw_seed).SignBase64Url(nonce);
  }
  if (auto written = Write(std::string(kConnect) + connect.dump() + std::string(kCrLf) +
                           std::string(kPing) + std::string(kCrLf));
      !written) {
    return written;
  }
  auto answer = NextControlLine(Clock::now() + kTimeout, false);
  if (!answer) return std::unexpected(answer.error());
  if (*answer != kPong) return base::Fail("expected PONG, got: " + *answer);
  return {};
}

base::Result<void> NatsTestClient::Subscribe(std::string_view subject, std::string_view sid) {
  return Write("SUB " + std::string(subject) + " " + std::string(sid) + std::string(kCrLf));
}

base::Result<void> NatsTestClient::Publish(std::string_view subject, std::string_view payload) {
  return Write("PUB " + std::string(subject) + " " + std::to_string(payload.size()) +
               std::string(kCrLf) + std::string(payload) + std::string(kCrLf));
}

base::Result<void> NatsTestClient::Flush(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  if (auto written = transport_->Write(std::string(kPing) + std::string(kCrLf), deadline);
      !written) {
    return written;
  }
  auto answer = NextControlLine(deadline, false);
  if (!answer) return std::unexpected(answer.error());
  if (*answer != kPong) return base::Fail("expected PONG, got: " + *answer);
  return {};
}

base::Result<NatsTestClient::Message> NatsTestClient::NextMessage(
    std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (messages_.empty()) {
    auto line = NextControlLine(deadline, true);
    if (!line) return std::unexpected(line.error());
    // A stray PONG (of a PING sent by Write) is skipped.
  }
  Message message = std::move(messages_.front());
  messages_.pop_front();
  return message;
}

}  // namespace testkit
