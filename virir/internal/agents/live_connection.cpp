#include "virir/internal/agents/live_connection.h"

#include <condition_variable>
#include <cstdio>
#include <string>
#include <utility>

#include "base/text.h"
#include "schemas/rules/live/subjects.h"

namespace agents {

base::Result<std::shared_ptr<networking::WebSocketConnection>> ServiceLiveChannel::Connect(
    const base::Context& ctx, std::string scheme, std::string host, std::string path) {
  return service_.Connect(ctx, std::move(scheme), std::move(host), std::move(path));
}

base::Result<void> ServiceLiveChannel::HandleConnection(
    const base::Context& ctx, networking::WebSocketConnection& connection,
    const std::string& user_id, const entities::WorkflowChannelUser& channel_user,
    networking::MessageHandler handler, std::shared_ptr<networking::ReadySignal> ready) {
  return service_.HandleConnection(ctx, connection, user_id, channel_user, std::move(handler),
                                   std::move(ready));
}

LiveConnection::LiveConnection(LiveChannel& channel, LiveConnectionOptions options)
    : channel_(channel), options_(std::move(options)) {}

LiveConnection::~LiveConnection() {
  tasks_.Cancel();
  tasks_.Wait();
}

void LiveConnection::Print(std::string_view line) const {
  if (options_.print) {
    options_.print(base::PrintableOutputLine(line));
    return;
  }
  base::WriteOutputLine(stdout, line);
}

base::Result<std::shared_ptr<networking::WebSocketConnection>> LiveConnection::Dial(
    const base::Context& run_ctx) {
  base::Clock::Duration pause = kLiveConnectFirstPause;
  for (int attempt = 1;; ++attempt) {
    auto connection = channel_.Connect(run_ctx, options_.scheme, options_.host, "/ws");
    if (connection) return connection;
    if (attempt == kLiveConnectAttempts) {
      return base::Wrap(connection, "failed to connect to WebSocket after " +
                                        std::to_string(kLiveConnectAttempts) + " attempts");
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(pause).count();
    Print("WebSocket connection failed: " + connection.error().message() + "; retrying in " +
          std::to_string(seconds) + "s...");
    if (!run_ctx.SleepFor(pause)) return std::unexpected(*run_ctx.Err());
    pause *= 2;
  }
}

base::Result<void> LiveConnection::Connect(const base::Context& run_ctx) {
  auto dialled = Dial(run_ctx);
  if (!dialled) return std::unexpected(dialled.error());
  std::shared_ptr<networking::WebSocketConnection> connection = std::move(*dialled);

  auto outcome = std::make_shared<Outcome>();
  auto ready = std::make_shared<networking::ReadySignal>();
  auto cancellable = run_ctx.WithCancel();
  const base::Context connection_ctx = cancellable.context;
  const std::function<void()> cancel_connection = cancellable.cancel;

  // Neither task may take this thread: the connection task runs until the connection ends.
  const bool started = tasks_.TryStart(
      connection_ctx,
      [this, connection, ready, outcome, cancel_connection](const base::Context& task_ctx) {
        base::Result<void> result =
            channel_.HandleConnection(task_ctx, *connection, options_.user_id,
                                      options_.channel_user, options_.on_message, ready);
        (void)connection->Close();
        {
          std::lock_guard lock(outcome->mutex);
          outcome->result = std::move(result);
        }
        outcome->cv.notify_all();
        cancel_connection();
      });
  // The ready signal has a wait of its own; this task turns its closing into the outcome's.
  const bool watching_ready =
      started && tasks_.TryStart(connection_ctx, [ready, outcome](const base::Context& task_ctx) {
        if (!ready->Wait(task_ctx)) return;
        {
          std::lock_guard lock(outcome->mutex);
          outcome->ready = true;
        }
        outcome->cv.notify_all();
      });
  if (!watching_ready) {
    cancel_connection();
    return base::Fail("WebSocket setup failed: no thread for the connection");
  }

  const base::Context setup_ctx = run_ctx.WithTimeout(kLiveSetupTimeout);
  std::unique_lock lock(outcome->mutex);
  setup_ctx.Wait(outcome->cv, lock, [&] { return outcome->ready || outcome->result.has_value(); });
  const bool is_ready = outcome->ready;
  std::optional<base::Result<void>> early = outcome->result;
  lock.unlock();

  const auto give_up = [&] {
    cancel_connection();
    (void)connection->Close();
  };
  if (!is_ready) {
    if (early) {
      give_up();
      if (*early) return base::Fail("WebSocket setup failed: connection ended before sign-in");
      return base::Wrap(*early, "WebSocket setup failed");
    }
    give_up();
    if (auto err = run_ctx.Err()) return std::unexpected(*err);
    return base::Fail("WebSocket setup timed out before authentication and subscription");
  }

  auto subject = rules::live::AccountSubject(options_.user_id);
  if (!subject) {
    give_up();
    return base::Wrap(subject, "WebSocket setup failed");
  }
  if (options_.on_ready) options_.on_ready(connection, *subject);

  // The watcher outlives the run's context: an end with an error is printed even then.
  const bool watching = tasks_.TryStart([this, outcome, run_ctx](const base::Context& task_ctx) {
    std::unique_lock lock(outcome->mutex);
    if (!task_ctx.Wait(outcome->cv, lock, [&] { return outcome->result.has_value(); })) return;
    const base::Result<void> result = *outcome->result;
    lock.unlock();
    if (result) return;
    // The run's own end stops the connection too; that is no connection error.
    if (run_ctx.Done() && result.error().Is(base::kCanceled)) return;
    Print("WebSocket connection error: " + result.error().message());
    if (!run_ctx.Done() && options_.cancel_run) options_.cancel_run();
  });
  if (!watching) Print("WebSocket connection error: no thread to watch the connection");
  return {};
}

}  // namespace agents
