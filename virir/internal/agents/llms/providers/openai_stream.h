#pragma once

// OpenAI Responses over server-sent events: one attempt bounded to 600 s and to 120 s without
// an event (a watchdog re-armed by every event), and the attempts after idle time-outs.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"
#include "base/task_group.h"
#include "virir/internal/agents/llms/providers/openai_responses.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/agents/llms/providers/transport.h"

namespace providers {

// The limit of one attempt.
inline constexpr std::chrono::seconds kOpenAIStreamAttemptLimit{600};
// The longest silence between two events (the wait for the answer's head included).
inline constexpr std::chrono::seconds kOpenAIStreamIdleLimit{120};
// Attempts in all when each one before the last ends in an idle time-out before output.
inline constexpr int kMaxOpenAIStreamAttempts = 5;

// Calls `fire` once when `limit` of the context's clock passes without a Touch (counted from
// construction), unless the watchdog is destroyed or the context ends first. The wait runs as
// a task of its own; destruction stops and joins it.
class idleWatchdog {
 public:
  idleWatchdog(const base::Context& ctx, base::Clock::Duration limit, std::function<void()> fire);
  ~idleWatchdog();
  idleWatchdog(const idleWatchdog&) = delete;
  idleWatchdog& operator=(const idleWatchdog&) = delete;

  // Starts the limit again from now.
  void Touch();

 private:
  void Run(const base::Context& ctx);

  const base::Clock::Duration limit_;
  const std::function<void()> fire_;
  std::mutex mu_;
  std::condition_variable cv_;
  base::Clock::TimePoint last_;  // under mu_
  bool stopped_ = false;         // under mu_
  base::TaskGroup tasks_;        // last: joined before the members above go
};

// The idle time-out's error: "OpenAI stream idle timeout: no OpenAI stream event received for
// 2m0s", of kind kOpenAIStreamIdleTimeout.
base::Error openAIStreamIdleError(base::Clock::Duration limit);

// One attempt: POST `body` to `url` with `headers` through doProviderHTTPRequest and read the
// answer's events with readOpenAIResponseEvents. On every way out the body is closed, the
// watchdog stopped and the attempt's context cancelled.
base::Result<openAIWebSocketResult> doOpenAIStreamingAttempt(const base::Context& ctx,
                                                             std::string_view url,
                                                             const HeaderSet& headers,
                                                             std::string_view body,
                                                             const DeltaCallback& on_delta);

// Attempts one after another while each ends in an idle time-out before any output, at most
// kMaxOpenAIStreamAttempts; otherwise the attempt's result or error.
base::Result<openAIWebSocketResult> streamOpenAIResponses(const base::Context& ctx,
                                                          std::string_view url,
                                                          const HeaderSet& headers,
                                                          std::string_view body,
                                                          const DeltaCallback& on_delta);

}  // namespace providers
