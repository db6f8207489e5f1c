#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "base/task_group.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/networking/websocket_connection.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

// How many times the session dials the live channel, and the first pause between attempts (it
// doubles after each: 1, 2, 4 and 8 s).
inline constexpr int kLiveConnectAttempts = 5;
inline constexpr std::chrono::seconds kLiveConnectFirstPause{1};
// How long the session waits for the first sign-in and subscription.
inline constexpr std::chrono::seconds kLiveSetupTimeout{30};

// What connecting needs of the live-channel service (networking::WebSocketService).
class LiveChannel {
 public:
  virtual ~LiveChannel() = default;
  virtual base::Result<std::shared_ptr<networking::WebSocketConnection>> Connect(
      const base::Context& ctx, std::string scheme, std::string host, std::string path) = 0;
  virtual base::Result<void> HandleConnection(const base::Context& ctx,
                                              networking::WebSocketConnection& connection,
                                              const std::string& user_id,
                                              const entities::WorkflowChannelUser& channel_user,
                                              networking::MessageHandler handler,
                                              std::shared_ptr<networking::ReadySignal> ready) = 0;
};

// The live-channel service itself.
class ServiceLiveChannel final : public LiveChannel {
 public:
  explicit ServiceLiveChannel(networking::WebSocketService& service) : service_(service) {}
  base::Result<std::shared_ptr<networking::WebSocketConnection>> Connect(const base::Context& ctx,
                                                                         std::string scheme,
                                                                         std::string host,
                                                                         std::string path) override;
  base::Result<void> HandleConnection(const base::Context& ctx,
                                      networking::WebSocketConnection& connection,
                                      const std::string& user_id,
                                      const entities::WorkflowChannelUser& channel_user,
                                      networking::MessageHandler handler,
                                      std::shared_ptr<networking::ReadySignal> ready) override;

 private:
  networking::WebSocketService& service_;
};

struct LiveConnectionOptions {
  // The environment's live-channel endpoint ("ws" or "wss", and host[:port]); the path is "/ws".
  std::string scheme;
  std::string host;
  std::string user_id;
  // The agent's own channel user.
  entities::WorkflowChannelUser channel_user;
  // Every event of the channel, on the connection task, one at a time.
  networking::MessageHandler on_message;
  // Once signed in and subscribed, before Connect returns: the session keeps the connection and
  // the account subject ("user.<user id>.workflows") and sends its roll call.
  std::function<void(const std::shared_ptr<networking::WebSocketConnection>& connection,
                     const std::string& subject)>
      on_ready;
  // Ends the session's run: called when the established connection ends with an error while
  // the run's context is still alive.
  std::function<void()> cancel_run;
  // Where the progress lines go, each made one safe line (base::PrintableOutputLine); standard
  // output when empty.
  networking::LineSink print;
};

// The session's live connection: dials (five attempts, paused 1, 2, 4 and 8 s on the context's
// clock), runs the connection task (HandleConnection, then the connection closed), waits up to
// 30 s for the first sign-in and subscription, and then watches the connection task: an end
// with an error prints "WebSocket connection error: %s" and cancels the run.
//
// The connection task and the watcher are tasks of the object's own group; the destructor
// cancels and joins them.
class LiveConnection {
 public:
  LiveConnection(LiveChannel& channel, LiveConnectionOptions options);
  ~LiveConnection();

  LiveConnection(const LiveConnection&) = delete;
  LiveConnection& operator=(const LiveConnection&) = delete;

  // Connects once, under the run's context. Prints "WebSocket connection failed: %v; retrying
  // in %v..." after each of the first four failed attempts. Fails with "failed to connect to
  // WebSocket after %d attempts: %w", "WebSocket setup timed out before authentication and
  // subscription", "WebSocket setup failed: %w" (the connection task's error; "connection
  // ended before sign-in" when it ended without one) or the run context's error; a failed setup
  // has cancelled the connection task and closed the connection.
  base::Result<void> Connect(const base::Context& run_ctx);

 private:
  // The connection task's result, handed to whoever waits for it first.
  struct Outcome {
    std::mutex mutex;
    std::condition_variable cv;
    bool ready = false;
    std::optional<base::Result<void>> result;
  };

  void Print(std::string_view line) const;
  base::Result<std::shared_ptr<networking::WebSocketConnection>> Dial(const base::Context& run_ctx);

  LiveChannel& channel_;
  LiveConnectionOptions options_;
  base::TaskGroup tasks_;
};

}  // namespace agents
