#include "virir/internal/networking/websocket_connection.h"

#include <utility>
#include <vector>

namespace networking {

namespace {

// The connections that RouteInterrupt reaches, held weakly.
std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::weak_ptr<WebSocketConnection>>& Registry() {
  static std::vector<std::weak_ptr<WebSocketConnection>> connections;
  return connections;
}

}  // namespace

void ReadySignal::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  cv_.notify_all();
}

bool ReadySignal::Closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool ReadySignal::Wait(const base::Context& ctx) const {
  std::unique_lock lock(mutex_);
  return ctx.Wait(cv_, lock, [this] { return closed_; });
}

WebSocketConnection::WebSocketConnection(WebSocketService* service, WebSocketAddress address)
    : address_(std::move(address)), service_(service) {}

std::shared_ptr<WebSocketConnection> WebSocketConnection::Make(WebSocketService* service,
                                                               WebSocketAddress address) {
  std::shared_ptr<WebSocketConnection> connection(
      new WebSocketConnection(service, std::move(address)));
  std::lock_guard lock(RegistryMutex());
  auto& registry = Registry();
  std::erase_if(registry, [](const auto& weak) { return weak.expired(); });
  registry.push_back(connection);
  return connection;
}

WebSocketConnection::~WebSocketConnection() {
  std::shared_ptr<WebSocketTransport> conn;
  {
    std::lock_guard lock(send_mutex_);
    conn = std::move(conn_);
  }
  conn.reset();  // closes the network connection and waits for its reader
}

base::Result<void> WebSocketConnection::Close() {
  std::lock_guard lock(send_mutex_);
  if (!conn_) return {};
  return conn_->CloseNetwork();
}

void WebSocketConnection::Interrupt() {
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->interrupted = true;
  }
  inbox_->cv.notify_all();
}

// --- Who the connection runs for ---

void WebSocketConnection::Begin(std::string user_id, entities::WorkflowChannelUser channel_user,
                                base::Result<std::string> subject) {
  {
    std::lock_guard lock(identity_mutex_);
    user_id_ = std::move(user_id);
    channel_user_ = std::move(channel_user);
    subject_ = std::move(subject);
  }
  handling_ = true;
}

void WebSocketConnection::End() { handling_ = false; }

std::string WebSocketConnection::userID() const {
  std::lock_guard lock(identity_mutex_);
  return user_id_;
}

entities::WorkflowChannelUser WebSocketConnection::channelUser() const {
  std::lock_guard lock(identity_mutex_);
  return channel_user_;
}

base::Result<std::string> WebSocketConnection::subject() const {
  std::lock_guard lock(identity_mutex_);
  return subject_;
}

std::string WebSocketConnection::historyID() const {
  std::lock_guard lock(identity_mutex_);
  return channel_user_.HistoryID;
}

// --- The WebSocket ---

void WebSocketConnection::Install(std::shared_ptr<WebSocketTransport> transport,
                                  const LineSink& print) {
  std::shared_ptr<WebSocketTransport> old;
  {
    std::lock_guard lock(send_mutex_);
    old = std::exchange(conn_, transport);
    server_info_.reset();
    connect_sent_ = false;
    authenticated_ = false;
    subscribed_ = false;
  }
  old.reset();  // already closed; waits for its reader to finish
  current_conn_id_ = transport->id();
  auto done = std::make_shared<Done>();
  {
    std::lock_guard lock(inbox_->mutex);
    done_ = done;
  }
  StartReader(transport, done, print);
}

void WebSocketConnection::StartReader(const std::shared_ptr<WebSocketTransport>& transport,
                                      const std::shared_ptr<Done>& done, const LineSink& print) {
  const std::shared_ptr<Inbox> inbox = inbox_;
  const std::uint64_t id = transport->id();
  // What the reader keeps between the messages of its WebSocket; only the transport's thread
  // touches it.
  struct Reading {
    NATSReassembler pieces;
    bool warned = false;
  };
  auto reading = std::make_shared<Reading>();
  WebSocketTransport::Reader reader;
  reader.message = [inbox, print, id, reading](std::string data) {
    std::string whole = reading->pieces.Push(std::move(data));
    if (whole.empty()) return;
    {
      std::lock_guard lock(inbox->mutex);
      const bool fits =
          inbox->frames.empty() || (inbox->frames.size() < kQueueCapacity &&
                                    inbox->bytes + whole.size() <= kQueueByteCapacity);
      if (fits) {
        inbox->bytes += whole.size();
        inbox->frames.push_back(websocketMessage{id, std::move(whole)});
        inbox->cv.notify_all();
        return;
      }
    }
    if (std::exchange(reading->warned, true)) return;
    print("Warning: WebSocket message buffer full, dropping message\n");
  };
  reader.end = [inbox, done, print](const WebSocketReadEnd& end) {
    if (end.close_code && *end.close_code != websocket_close::kGoingAway &&
        *end.close_code != websocket_close::kAbnormalClosure) {
      print("WebSocket read error: " + end.text + "\n");
    }
    {
      std::lock_guard lock(inbox->mutex);
      done->closed = true;
    }
    inbox->cv.notify_all();
  };
  transport->StartReading(std::move(reader));
}

bool WebSocketConnection::IsCurrent(const websocketMessage& frame) const {
  return frame.conn == current_conn_id_.load();
}

base::Result<void> WebSocketConnection::WriteText(const base::Context& ctx, std::string_view text) {
  std::lock_guard lock(send_mutex_);
  if (!conn_) return base::Fail("no WebSocket");
  return conn_->WriteText(ctx, text);
}

base::Result<void> WebSocketConnection::WriteConnect(const base::Context& ctx,
                                                     std::string_view text) {
  std::lock_guard lock(send_mutex_);
  if (!conn_) return base::Fail("no WebSocket");
  auto written = conn_->WriteText(ctx, text);
  if (!written) return written;
  connect_sent_ = true;
  return {};
}

base::Result<void> WebSocketConnection::WritePublish(const base::Context& ctx,
                                                     std::string_view frame) {
  std::lock_guard lock(send_mutex_);
  if (!connect_sent_ || !conn_) {
    return base::Fail(ErrReconnecting, std::string(ErrReconnecting.name()));
  }
  return conn_->WriteBinary(ctx, frame);
}

base::Result<void> WebSocketConnection::WriteClose(const base::Context& ctx, std::uint16_t code) {
  std::lock_guard lock(send_mutex_);
  if (!conn_) return {};
  return conn_->WriteClose(ctx, code);
}

// --- Sign-in state ---

void WebSocketConnection::SetServerInfo(std::optional<ServerInfo> info) {
  std::lock_guard lock(send_mutex_);
  server_info_ = std::move(info);
}

std::optional<std::int64_t> WebSocketConnection::MaxPayload() const {
  std::lock_guard lock(send_mutex_);
  // A server that states no limit (zero) has none the agent knows of.
  if (server_info_ && server_info_->MaxPayload > 0) return server_info_->MaxPayload;
  return std::nullopt;
}

void WebSocketConnection::MarkSignedIn() {
  authenticated_ = true;
  subscribed_ = true;
}

// --- The connection task's waits ---

WebSocketConnection::Wake WebSocketConnection::WaitForWork(const base::Context& ctx,
                                                           websocketMessage& frame) {
  Inbox& inbox = *inbox_;
  std::unique_lock lock(inbox.mutex);
  const std::shared_ptr<Done> done = done_;
  ctx.Wait(inbox.cv, lock,
           [&] { return inbox.interrupted || !inbox.frames.empty() || done->closed; });
  if (ctx.Done()) return Wake::kContext;
  if (inbox.interrupted) {
    inbox.interrupted = false;
    return Wake::kInterrupt;
  }
  // Frames of the WebSocket come before its end, so that a server's last words are read.
  if (!inbox.frames.empty()) {
    frame = std::move(inbox.frames.front());
    inbox.frames.pop_front();
    inbox.bytes -= frame.data.size();
    return Wake::kFrame;
  }
  return Wake::kDone;
}

WebSocketConnection::Pause WebSocketConnection::WaitInterruptibly(const base::Context& ctx,
                                                                  base::Clock::Duration duration) {
  Inbox& inbox = *inbox_;
  const base::Context limited = ctx.WithTimeout(duration);
  std::unique_lock lock(inbox.mutex);
  const bool interrupted = limited.Wait(inbox.cv, lock, [&] { return inbox.interrupted; });
  if (interrupted) {
    inbox.interrupted = false;
    return Pause::kInterrupt;
  }
  if (ctx.Done()) return Pause::kContext;
  return Pause::kElapsed;
}

bool WebSocketConnection::TakeInterrupt() {
  std::lock_guard lock(inbox_->mutex);
  return std::exchange(inbox_->interrupted, false);
}

bool WebSocketConnection::CurrentClosed() const {
  std::lock_guard lock(inbox_->mutex);
  return !done_ || done_->closed;
}

void WebSocketConnection::WaitCurrentClosed(const base::Context& ctx) const {
  std::unique_lock lock(inbox_->mutex);
  const std::shared_ptr<Done> done = done_;
  if (!done) return;
  ctx.Wait(inbox_->cv, lock, [&] { return done->closed; });
}

// --- Reconnects ---

base::Result<void> WebSocketConnection::BeginReconnect(const base::Context& ctx) {
  std::unique_lock lock(reconnect_mutex_);
  if (reconnecting_) return base::Fail("reconnection already in progress");
  const base::Clock& clock = ctx.clock();
  if (last_reconnect_attempt_) {
    const auto since = clock.Now() - *last_reconnect_attempt_;
    if (since < reconnect_cooldown_) {
      const auto remaining = reconnect_cooldown_ - since;
      lock.unlock();
      switch (WaitInterruptibly(ctx, remaining)) {
        case Pause::kContext:
          return std::unexpected(*ctx.Err());
        case Pause::kInterrupt:
          Interrupt();  // left for the connection task to see
          return base::Fail("interrupted");
        case Pause::kElapsed:
          break;
      }
      lock.lock();
      if (reconnecting_) return base::Fail("reconnection already in progress");
    }
  }
  reconnecting_ = true;
  last_reconnect_attempt_ = clock.Now();
  return {};
}

void WebSocketConnection::EndReconnect() {
  std::lock_guard lock(reconnect_mutex_);
  reconnecting_ = false;
}

bool RouteInterrupt() {
  std::vector<std::shared_ptr<WebSocketConnection>> targets;
  {
    std::lock_guard lock(RegistryMutex());
    auto& registry = Registry();
    std::erase_if(registry, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : registry) {
      if (auto connection = weak.lock(); connection && connection->handling()) {
        targets.push_back(std::move(connection));
      }
    }
  }
  for (const auto& connection : targets) connection->Interrupt();
  return !targets.empty();
}

}  // namespace networking
