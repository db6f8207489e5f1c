#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/networking/nats_protocol.h"
#include "virir/internal/networking/websocket_transport.h"

namespace networking {

class WebSocketService;

// Every error line the server sends ("-ERR ...") is of this kind; its text starts with "NATS
// error: ".
inline constexpr base::ErrorKind ErrNATS{"NATS error"};
// A publish while CONNECT has not been written on the current WebSocket.
inline constexpr base::ErrorKind ErrReconnecting{
    "WebSocket is reconnecting and not signed in to NATS yet"};

// A signal closed once, at the first completed sign-in of a connection; any number of tasks
// may wait for it.
class ReadySignal {
 public:
  // Closes the signal; later calls do nothing.
  void Close();
  bool Closed() const;
  // Waits until the signal is closed or the context ends; true when it was closed.
  bool Wait(const base::Context& ctx) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable cv_;
  bool closed_ = false;
};

// One queued frame: the WebSocket it was read from (the transport's id) and its bytes.
struct websocketMessage {
  std::uint64_t conn = 0;
  std::string data;
};

// One session's live-channel connection: the current WebSocket (replaced on reconnect), the
// sign-in state on it, and the queue through which its reader hands frames to the connection
// task. Made by WebSocketService::Connect; run by WebSocketService::HandleConnection.
class WebSocketConnection {
 public:
  static constexpr std::size_t kQueueCapacity = 1000;
  static constexpr std::chrono::seconds kReconnectCooldown{5};

  ~WebSocketConnection();
  WebSocketConnection(const WebSocketConnection&) = delete;
  WebSocketConnection& operator=(const WebSocketConnection&) = delete;

  // Closes the current network connection without a close frame and returns the error of
  // closing it; none without a WebSocket. It does not end HandleConnection: the reader's end
  // leads to a reconnect unless the context has ended first.
  base::Result<void> Close();

  // Hands the connection task an interrupt: it leaves the channel and closes in order. Safe
  // from any thread; while one interrupt waits, another is dropped.
  void Interrupt();

  const std::string& scheme() const { return address_.scheme; }
  const std::string& endpoint() const { return address_.host; }
  const std::string& path() const { return address_.path; }

  // The service that made the connection.
  WebSocketService& service() const { return *service_; }

  // The channel user's history id; empty without one. Set when HandleConnection starts.
  std::string historyID() const { return channel_user_.HistoryID; }

 private:
  friend class WebSocketService;
  friend bool RouteInterrupt();

  struct Done {
    bool closed = false;  // guarded by Inbox::mutex
  };
  // What the reader of each WebSocket hands to the connection task, and the interrupt.
  struct Inbox {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<websocketMessage> frames;
    bool interrupted = false;
  };

  WebSocketConnection(WebSocketService* service, WebSocketAddress address);

  // A new done signal for the WebSocket about to be started.
  void resetDone();

  // Lets RouteInterrupt reach `connection` while it lives.
  static void RegisterForInterrupts(const std::shared_ptr<WebSocketConnection>& connection);

  WebSocketAddress address_;
  WebSocketService* service_;

  // The send lock: every write, the swap of `conn_`, and the reset of the sign-in state.
  mutable std::mutex send_mutex_;
  std::shared_ptr<WebSocketTransport> conn_;
  std::optional<ServerInfo> server_info_;
  bool connect_sent_ = false;
  std::atomic<bool> authenticated_{false};
  std::atomic<bool> subscribed_{false};

  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::shared_ptr<Done> done_;         // the current WebSocket's; read by the connection task
  std::uint64_t current_conn_id_ = 0;  // the current WebSocket's transport id

  std::mutex reconnect_mutex_;
  bool reconnecting_ = false;
  std::optional<base::Clock::TimePoint> last_reconnect_attempt_;
  base::Clock::Duration reconnect_cooldown_ = kReconnectCooldown;

  // Set once when HandleConnection starts.
  std::string user_id_;
  entities::WorkflowChannelUser channel_user_;
  // The account subject, or why the user id cannot make one.
  base::Result<std::string> subject_;

  // Bytes of an unfinished protocol piece at the end of the last frame, and the WebSocket they
  // came from.
  std::string carry_;
  std::uint64_t carry_conn_ = 0;

  // Whether HandleConnection runs, so that RouteInterrupt reaches it.
  std::atomic<bool> handling_{false};
};

// Hands the process's interrupt (SIGINT) to every connection whose HandleConnection is running;
// false when there is none, so that the caller can end the process as it would otherwise. Call
// it from the thread that watches for signals, not from a signal handler.
bool RouteInterrupt();

}  // namespace networking
