#include "virir/internal/agents/llms/providers/openai_stream.h"

#include <fmt/format.h>

#include "base/go_format.h"
#include "virir/internal/agents/llms/providers/sse_reader.h"

namespace providers {

idleWatchdog::idleWatchdog(const base::Context& ctx, base::Clock::Duration limit,
                           std::function<void()> fire)
    : limit_(limit), fire_(std::move(fire)), last_(ctx.clock().Now()), tasks_(ctx) {
  // Without a thread of its own the attempt still ends at its overall limit.
  (void)tasks_.TryStart([this](const base::Context& task_ctx) { Run(task_ctx); });
}

idleWatchdog::~idleWatchdog() {
  {
    std::lock_guard lock(mu_);
    stopped_ = true;
  }
  cv_.notify_all();
}

void idleWatchdog::Touch() {
  std::lock_guard lock(mu_);
  last_ = tasks_.context().clock().Now();
}

void idleWatchdog::Run(const base::Context& ctx) {
  std::unique_lock lock(mu_);
  for (;;) {
    if (stopped_ || ctx.Done()) return;
    const base::Clock::TimePoint deadline = last_ + limit_;
    if (ctx.clock().Now() >= deadline) {
      lock.unlock();
      fire_();
      return;
    }
    ctx.WithDeadline(deadline).Wait(cv_, lock, [this] { return stopped_; });
  }
}

base::Error openAIStreamIdleError(base::Clock::Duration limit) {
  return base::Error(kOpenAIStreamIdleTimeout,
                     fmt::format("{}: no OpenAI stream event received for {}",
                                 kOpenAIStreamIdleTimeout.name(), base::GoDuration(limit)));
}

base::Result<openAIWebSocketResult> doOpenAIStreamingAttempt(const base::Context& ctx,
                                                             std::string_view url,
                                                             const HeaderSet& headers,
                                                             std::string_view body,
                                                             const DeltaCallback& on_delta) {
  auto [attempt, cancel] = ctx.WithTimeout(kOpenAIStreamAttemptLimit).WithCancelCause();
  struct CancelOnExit {
    std::function<void(std::optional<base::Error>)>& cancel;
    ~CancelOnExit() { cancel(std::nullopt); }
  } cancel_on_exit{cancel};
  // The context's end as the attempt's error: the idle time-out's cause when the watchdog
  // fired.
  const auto ended = [&attempt](const base::Error& error) {
    if (!attempt.Done()) return error;
    std::optional<base::Error> cause = attempt.Cause();
    return cause ? *cause : error;
  };

  idleWatchdog watchdog(attempt, kOpenAIStreamIdleLimit,
                        [cancel] { cancel(openAIStreamIdleError(kOpenAIStreamIdleLimit)); });
  auto stream = doProviderHTTPRequest(attempt, "POST", url, headers, body);
  if (!stream) return std::unexpected(ended(stream.error()));
  struct CloseOnExit {
    platform::http::ResponseStream& stream;
    ~CloseOnExit() { stream.Close(); }
  } close_on_exit{**stream};

  providerSSEReader reader(
      [&stream = **stream](std::span<char> buffer) { return stream.Read(buffer); });
  const OpenAIEventSource next = [&]() -> base::Result<std::optional<std::string>> {
    auto event = reader.Next();
    if (!event) return std::unexpected(ended(event.error()));
    if (*event) watchdog.Touch();
    return event;
  };
  return readOpenAIResponseEvents(attempt, next, on_delta);
}

base::Result<openAIWebSocketResult> streamOpenAIResponses(const base::Context& ctx,
                                                          std::string_view url,
                                                          const HeaderSet& headers,
                                                          std::string_view body,
                                                          const DeltaCallback& on_delta) {
  for (int attempt = 1;; ++attempt) {
    auto result = doOpenAIStreamingAttempt(ctx, url, headers, body, on_delta);
    if (result || attempt >= kMaxOpenAIStreamAttempts || ctx.Done() ||
        !result.error().Is(kOpenAIStreamIdleTimeout) || result.error().Is(kOpenAIOutputStarted)) {
      return result;
    }
  }
}

}  // namespace providers
