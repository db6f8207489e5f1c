#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/networking/nats_protocol.h"
#include "virir/internal/networking/websocket_transport.h"

namespace networking {

class WebSocketService;

// Takes one whole printed line, final line feed included.
using LineSink = std::function<void(std::string_view line)>;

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

// One queued frame: the WebSocket it was read from (the transport's id) and its bytes, whole
// protocol pieces.
struct websocketMessage {
  std::uint64_t conn = 0;
  std::string data;
};

// One session's live-channel connection: the current WebSocket (replaced on reconnect), the
// sign-in state on it, and the queue through which its reader hands frames to the connection
// task. Made by WebSocketService::Connect; run by WebSocketService::HandleConnection.
//
// The connection keeps its own state behind its own locks: the send lock guards every write,
// the swap of the WebSocket and the sign-in state; the inbox lock guards the queued frames, the
// interrupt and the current WebSocket's end. The steps below are what the connection task and
// the publishing tasks ask of it; none holds a lock when it returns.
class WebSocketConnection {
 public:
  // The queue of frames between the reader and the connection task holds at most this many
  // frames and, unless it is empty, at most this many bytes; a frame that does not fit is
  // dropped. A frame holds whole protocol pieces: the pieces of one MSG, however many WebSocket
  // messages carried them, are one frame. An empty queue takes any frame, so that a message up
  // to the read limit always gets through.
  static constexpr std::size_t kQueueCapacity = 1000;
  static constexpr std::size_t kQueueByteCapacity = 64 * 1024 * 1024;
  static constexpr std::chrono::seconds kReconnectCooldown{5};

  // What woke the connection task.
  enum class Wake { kContext, kInterrupt, kFrame, kDone };
  // How a pause of the connection task ended.
  enum class Pause { kElapsed, kContext, kInterrupt };

  // A connection to `address` for `service`, reachable by RouteInterrupt while it lives.
  static std::shared_ptr<WebSocketConnection> Make(WebSocketService* service,
                                                   WebSocketAddress address);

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
  const WebSocketAddress& address() const { return address_; }

  // The service that made the connection.
  WebSocketService& service() const { return *service_; }

  // --- Who the connection runs for (set when HandleConnection starts) ---

  // Records the user, the channel user and the account subject (or why there is none), and
  // marks the connection task as running.
  void Begin(std::string user_id, entities::WorkflowChannelUser channel_user,
             base::Result<std::string> subject);
  // Marks the connection task as ended.
  void End();
  // Whether HandleConnection runs, so that RouteInterrupt reaches it.
  bool handling() const { return handling_.load(); }

  std::string userID() const;
  entities::WorkflowChannelUser channelUser() const;
  base::Result<std::string> subject() const;
  // The channel user's history id; empty without one.
  std::string historyID() const;

  // --- The WebSocket ---

  // Makes `transport` the current WebSocket with a cleared sign-in state, and starts its reader,
  // which joins the WebSocket messages into whole protocol pieces, queues them as frames (a full
  // queue drops a frame, with a warning on `print` at the first drop of each WebSocket) and
  // marks the WebSocket's end. The unfinished piece of a WebSocket ends with its reader.
  void Install(std::shared_ptr<WebSocketTransport> transport, const LineSink& print);
  // Whether a frame came from the current WebSocket.
  bool IsCurrent(const websocketMessage& frame) const;

  // Writes under the send lock; "no WebSocket" without one. Each write follows `ctx` as
  // WebSocketTransport's writes do: its end or the write timeout closes the network connection.
  base::Result<void> WriteText(const base::Context& ctx, std::string_view text);
  // Writes CONNECT and, when written, records it.
  base::Result<void> WriteConnect(const base::Context& ctx, std::string_view text);
  // Writes a PUB frame; ErrReconnecting while CONNECT is not written on the current WebSocket.
  base::Result<void> WritePublish(const base::Context& ctx, std::string_view frame);
  // Writes a close frame; nothing without a WebSocket.
  base::Result<void> WriteClose(const base::Context& ctx, std::uint16_t code);

  // --- Sign-in state ---

  void SetServerInfo(std::optional<ServerInfo> info);
  // The server's stated payload limit; none when it stated none (or zero).
  std::optional<std::int64_t> MaxPayload() const;
  bool authenticated() const { return authenticated_.load(); }
  bool signedIn() const { return authenticated_.load() && subscribed_.load(); }
  // Records a completed sign-in: authenticated and subscribed.
  void MarkSignedIn();

  // --- The connection task's waits ---

  // Waits for the first of: the context's end, an interrupt, a queued frame (moved to `frame`),
  // the end of the current WebSocket. Frames of a WebSocket come before its end.
  Wake WaitForWork(const base::Context& ctx, websocketMessage& frame);
  // Waits `duration` unless an interrupt or the context's end comes first.
  Pause WaitInterruptibly(const base::Context& ctx, base::Clock::Duration duration);
  // Takes a waiting interrupt; false when there is none.
  bool TakeInterrupt();
  // Whether the current WebSocket is gone (or none was installed).
  bool CurrentClosed() const;
  // Waits until the current WebSocket is gone or `ctx` ends.
  void WaitCurrentClosed(const base::Context& ctx) const;

  // --- Reconnects ---

  // Starts a reconnect: fails with "reconnection already in progress" while one runs, and waits
  // out the rest of the cooldown since the last attempt (an interrupt stays for the task to see
  // and fails with "interrupted"; the context's end gives its error).
  base::Result<void> BeginReconnect(const base::Context& ctx);
  // Ends the reconnect that BeginReconnect started.
  void EndReconnect();

 private:
  struct Done {
    bool closed = false;  // guarded by Inbox::mutex
  };
  // What the reader of each WebSocket hands to the connection task, and the interrupt.
  struct Inbox {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<websocketMessage> frames;
    std::size_t bytes = 0;  // of the queued frames
    bool interrupted = false;
  };

  WebSocketConnection(WebSocketService* service, WebSocketAddress address);

  void StartReader(const std::shared_ptr<WebSocketTransport>& transport,
                   const std::shared_ptr<Done>& done, const LineSink& print);

  const WebSocketAddress address_;
  WebSocketService* const service_;

  // The send lock: every write, the swap of `conn_`, and the reset of the sign-in state.
  mutable std::mutex send_mutex_;
  std::shared_ptr<WebSocketTransport> conn_;
  std::optional<ServerInfo> server_info_;
  bool connect_sent_ = false;
  std::atomic<bool> authenticated_{false};
  std::atomic<bool> subscribed_{false};

  const std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::shared_ptr<Done> done_;                     // the current WebSocket's; under Inbox::mutex
  std::atomic<std::uint64_t> current_conn_id_{0};  // the current WebSocket's transport id

  std::mutex reconnect_mutex_;
  bool reconnecting_ = false;
  std::optional<base::Clock::TimePoint> last_reconnect_attempt_;
  base::Clock::Duration reconnect_cooldown_ = kReconnectCooldown;

  // Set when HandleConnection starts.
  mutable std::mutex identity_mutex_;
  std::string user_id_;
  entities::WorkflowChannelUser channel_user_;
  base::Result<std::string> subject_;

  std::atomic<bool> handling_{false};
};

// Hands the process's interrupt (SIGINT) to every connection whose HandleConnection is running;
// false when there is none, so that the caller can end the process as it would otherwise. Call
// it from the thread that watches for signals, not from a signal handler.
bool RouteInterrupt();

}  // namespace networking
