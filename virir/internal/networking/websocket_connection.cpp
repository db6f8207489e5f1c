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

void WebSocketConnection::resetDone() {
  std::lock_guard lock(inbox_->mutex);
  done_ = std::make_shared<Done>();
}

void WebSocketConnection::RegisterForInterrupts(
    const std::shared_ptr<WebSocketConnection>& connection) {
  std::lock_guard lock(RegistryMutex());
  auto& registry = Registry();
  std::erase_if(registry, [](const auto& weak) { return weak.expired(); });
  registry.push_back(connection);
}

bool RouteInterrupt() {
  std::vector<std::shared_ptr<WebSocketConnection>> targets;
  {
    std::lock_guard lock(RegistryMutex());
    auto& registry = Registry();
    std::erase_if(registry, [](const auto& weak) { return weak.expired(); });
    for (const auto& weak : registry) {
      if (auto connection = weak.lock(); connection && connection->handling_.load()) {
        targets.push_back(std::move(connection));
      }
    }
  }
  for (const auto& connection : targets) connection->Interrupt();
  return !targets.empty();
}

}  // namespace networking
