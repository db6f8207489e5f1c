#include "virir/internal/appdevices/nats_link.h"

#include <fmt/format.h>

#include <thread>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"

namespace appdevices {

namespace nats = networking::nats;

natsLink::natsLink(std::shared_ptr<networking::WebSocketTransport> transport,
                   std::size_t inbox_capacity)
    : transport_(std::move(transport)), inbox_capacity_(inbox_capacity) {}

natsLink::~natsLink() { Close(); }

std::string natsLink::ConnectMessage(const Options& options, std::string_view nonce) {
  const std::optional<std::string> signature = networking::signNonce(nonce, options.seed);
  return networking::connectMessage(networking::ConnectFields{
      .jwt = options.jwt,
      .signature = signature.value_or(""),
      .name = options.name,
      .echo = true,
  });
}

base::Result<std::unique_ptr<natsLink>> natsLink::Connect(
    const base::Context& ctx, const networking::WebSocketAddress& address, Options options) {
  auto transport = networking::WebSocketTransport::Dial(ctx, address, options.dial);
  if (!transport) return std::unexpected(transport.error());
  std::unique_ptr<natsLink> link(
      new natsLink(std::shared_ptr<networking::WebSocketTransport>(std::move(*transport)),
                   options.inbox_capacity));
  if (auto started = link->Start(); !started) return std::unexpected(started.error());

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
    auto written = link->transport_->WriteText(ConnectMessage(options, info.Nonce));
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

base::Result<void> natsLink::Start() {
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

  // A group that cannot start a thread runs the task on the caller's: the delivery loop must
  // not run here, where it would wait for the end of the connection it is signing in.
  const std::thread::id caller = std::this_thread::get_id();
  bool on_caller = false;
  tasks_.Start([this, caller, &on_caller](const base::Context& ctx) {
    if (std::this_thread::get_id() == caller) {
      on_caller = true;
      return;
    }
    RunDelivery(ctx);
  });
  if (on_caller) return base::Fail("could not start the delivery thread");
  return {};
}

void natsLink::RunDelivery(const base::Context& ctx) {
  while (true) {
    std::string frame;
    {
      std::unique_lock lock(mutex_);
      ctx.Wait(cv_, lock, [&] { return stopping_ || !inbox_.empty() || read_ended_; });
      // Closed, or the connection ended and everything it brought is handled.
      if (ctx.Done() || stopping_ || inbox_.empty()) return;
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
  switch (networking::natsOperation(line)) {
    case networking::NATSOperation::kInfo: {
      std::optional<networking::ServerInfo> info = networking::parseServerInfo(line);
      {
        std::lock_guard lock(mutex_);
        if (!info_ && info) info_ = std::move(info);
      }
      cv_.notify_all();
      return;
    }
    case networking::NATSOperation::kPing:
      (void)WriteText(nats::kPongLine);
      return;
    case networking::NATSOperation::kPong: {
      std::lock_guard lock(mutex_);
      ++pongs_;
    }
      cv_.notify_all();
      return;
    case networking::NATSOperation::kMsg: {
      const std::optional<std::string_view> payload = networking::natsMessagePayload(piece);
      if (!payload) return;
      Deliver deliver;
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        deliver = deliver_;
      }
      if (deliver) deliver(std::string(*payload));
      return;
    }
    case networking::NATSOperation::kErr: {
      std::lock_guard lock(mutex_);
      if (!server_error_) {
        // The server's text, cut: it becomes the error of the command.
        const base::ValueForError text = base::CutForError(line);
        server_error_ = text.text + text.note;
      }
    }
      cv_.notify_all();
      return;
    case networking::NATSOperation::kOther:
      return;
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
    auto written = transport_->WriteText(nats::kPingLine);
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
  tasks_.Cancel();
  // Not under the write lock: closing ends a write that waits for a peer that does not read.
  (void)transport_->CloseNetwork();
  tasks_.Wait();
  std::lock_guard lock(write_mutex_);
  transport_.reset();  // waits for the reader
}

}  // namespace appdevices
