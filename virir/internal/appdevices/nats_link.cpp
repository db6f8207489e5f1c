#include "virir/internal/appdevices/nats_link.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"

namespace appdevices {

namespace {

namespace nats = networking::nats;

constexpr std::string_view kPingLine = "PING\r\n";

bool StartsWith(std::string_view line, std::string_view word, std::size_t min_length) {
  return line.size() >= min_length && line.starts_with(word);
}

// "CONNECT {...}\r\nPING\r\n": compact, keys sorted, "sig" only with a signature.
std::string ConnectMessage(const natsLink::Options& options, const networking::ServerInfo& info) {
  nlohmann::json object;
  object[nats::kEchoKey] = true;
  object[nats::kJWTKey] = options.jwt;
  object[nats::kNameKey] = options.name;
  object[nats::kPedanticKey] = false;
  object[nats::kProtocolVersionKey] = 1;
  if (auto signature = networking::signNonce(info.Nonce, options.seed)) {
    object[nats::kSigKey] = *signature;
  }
  object[nats::kVerboseKey] = false;
  return std::string(nats::kConnect) + " " +
         object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
         std::string(nats::kCRLF) + std::string(kPingLine);
}

}  // namespace

natsLink::natsLink(std::shared_ptr<networking::WebSocketTransport> transport,
                   std::size_t inbox_capacity)
    : transport_(std::move(transport)), inbox_capacity_(inbox_capacity) {}

natsLink::~natsLink() { Close(); }

base::Result<std::unique_ptr<natsLink>> natsLink::Connect(
    const base::Context& ctx, const networking::WebSocketAddress& address, Options options) {
  auto transport = networking::WebSocketTransport::Dial(ctx, address, options.dial);
  if (!transport) return std::unexpected(transport.error());
  std::unique_ptr<natsLink> link(
      new natsLink(std::shared_ptr<networking::WebSocketTransport>(std::move(*transport)),
                   options.inbox_capacity));
  link->Start();

  const base::Context limited = ctx.WithTimeout(options.sign_in_timeout);
  networking::ServerInfo info;
  {
    std::unique_lock lock(link->mutex_);
    limited.Wait(link->cv_, lock,
                 [&] { return link->info_ || link->server_error_ || link->read_ended_; });
    if (link->server_error_) return base::Fail(*link->server_error_);
    if (!link->info_) {
      if (link->read_ended_) return base::Fail("the server closed the connection");
      return std::unexpected(limited.Err()->Wrap("no INFO from the server"));
    }
    info = *link->info_;
  }

  {
    std::lock_guard lock(link->write_mutex_);
    auto written = link->transport_->WriteText(ConnectMessage(options, info));
    if (!written) return std::unexpected(written.error());
    link->pings_sent_ = 1;
  }

  std::unique_lock lock(link->mutex_);
  limited.Wait(link->cv_, lock,
               [&] { return link->pongs_ > 0 || link->server_error_ || link->read_ended_; });
  if (link->server_error_) return base::Fail(*link->server_error_);
  if (link->pongs_ == 0) {
    if (link->read_ended_) return base::Fail("the server closed the connection");
    return std::unexpected(limited.Err()->Wrap("no answer to CONNECT"));
  }
  lock.unlock();
  return link;
}

void natsLink::Start() {
  networking::WebSocketTransport::Reader reader;
  reader.message = [this](std::string data) {
    {
      std::lock_guard lock(mutex_);
      if (stopping_ || inbox_.size() >= inbox_capacity_) return;
      inbox_.push_back(std::move(data));
    }
    cv_.notify_all();
  };
  reader.end = [this](const networking::WebSocketReadEnd&) {
    {
      std::lock_guard lock(mutex_);
      read_ended_ = true;
    }
    cv_.notify_all();
  };
  transport_->StartReading(std::move(reader));
  delivery_ = std::thread([this] { RunDelivery(); });
}

void natsLink::RunDelivery() {
  while (true) {
    std::string frame;
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return stopping_ || !inbox_.empty() || read_ended_; });
      if (stopping_ || inbox_.empty()) return;  // stopped, or the connection ended
      frame = std::move(inbox_.front());
      inbox_.pop_front();
    }
    std::string bytes = std::move(carry_);
    bytes += frame;
    carry_.clear();
    const networking::NATSPieces split = networking::splitNATSMessages(bytes);
    for (const std::string_view piece : split.pieces) Handle(piece);
    carry_ = std::string(split.rest);
  }
}

void natsLink::Handle(std::string_view piece) {
  const std::string_view line = base::TrimSpace(piece);
  if (StartsWith(line, nats::kInfo, 4)) {
    std::optional<networking::ServerInfo> info = networking::parseServerInfo(line);
    {
      std::lock_guard lock(mutex_);
      if (!info_ && info) info_ = std::move(info);
    }
    cv_.notify_all();
  } else if (StartsWith(line, nats::kPing, 4)) {
    (void)WriteText(nats::kPongLine);
  } else if (StartsWith(line, nats::kPong, 4)) {
    {
      std::lock_guard lock(mutex_);
      ++pongs_;
    }
    cv_.notify_all();
  } else if (StartsWith(line, nats::kMsg, 3)) {
    const std::optional<std::string_view> payload = networking::natsMessagePayload(piece);
    if (!payload) return;
    Deliver deliver;
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      deliver = deliver_;
    }
    if (deliver) deliver(std::string(*payload));
  } else if (StartsWith(line, nats::kErr, 4)) {
    {
      std::lock_guard lock(mutex_);
      if (!server_error_) server_error_ = std::string(line);
    }
    cv_.notify_all();
  }
}

base::Result<void> natsLink::WriteText(std::string_view text) {
  std::lock_guard lock(write_mutex_);
  if (!transport_) return base::Fail("the connection is closed");
  return transport_->WriteText(text);
}

base::Result<void> natsLink::Subscribe(std::string_view subject, Deliver deliver) {
  if (!networking::validSubject(subject)) {
    return base::Fail("invalid subject " + base::Quote(subject));
  }
  {
    std::lock_guard lock(mutex_);
    deliver_ = std::move(deliver);
  }
  return WriteText(networking::subscribeLine(subject));
}

base::Result<void> natsLink::Flush(const base::Context& ctx, base::Clock::Duration limit) {
  std::uint64_t ping = 0;
  {
    std::lock_guard lock(write_mutex_);
    if (!transport_) return base::Fail("the connection is closed");
    auto written = transport_->WriteText(kPingLine);
    if (!written) return written;
    ping = ++pings_sent_;
  }
  const base::Context limited = ctx.WithTimeout(limit);
  std::unique_lock lock(mutex_);
  limited.Wait(cv_, lock, [&] { return pongs_ >= ping || read_ended_; });
  if (pongs_ >= ping) return {};
  if (read_ended_) return base::Fail("the server closed the connection");
  if (ctx.Done()) return std::unexpected(*ctx.Err());
  return base::Fail("flush timed out");
}

base::Result<void> natsLink::Publish(std::string_view subject, std::string_view payload) {
  if (!networking::validSubject(subject)) {
    return base::Fail("invalid subject " + base::Quote(subject));
  }
  std::int64_t max_payload = 0;
  {
    std::lock_guard lock(mutex_);
    if (stopping_ || read_ended_) return base::Fail("the connection is closed");
    if (info_) max_payload = info_->MaxPayload;
  }
  if (max_payload > 0 && static_cast<std::int64_t>(payload.size()) > max_payload) {
    return base::Fail(fmt::format("payload size {} bytes exceeds the server's limit of {} bytes",
                                  payload.size(), max_payload));
  }
  const std::string frame = networking::publishFrame(subject, payload);
  std::lock_guard lock(write_mutex_);
  if (!transport_) return base::Fail("the connection is closed");
  return transport_->WriteBinary(frame);
}

void natsLink::Close() {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    deliver_ = nullptr;
  }
  cv_.notify_all();
  // Not under the write lock: closing ends a write that waits for a peer that does not read.
  (void)transport_->CloseNetwork();
  if (delivery_.joinable()) delivery_.join();
  std::lock_guard lock(write_mutex_);
  transport_.reset();  // waits for the reader
}

}  // namespace appdevices
