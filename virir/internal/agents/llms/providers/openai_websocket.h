#pragma once

// OpenAI Responses over a WebSocket kept open between requests: one pooled connection per
// provider object, continuation with the previous response's id and only the new input items,
// the frame reader, the time limits and closing.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/openai_responses.h"
#include "virir/internal/agents/llms/providers/transport.h"

namespace providers {

class openAIWebSocketSession;

// The WebSocket endpoint for a base address: https -> wss, http -> ws, followed by
// "/responses".
std::string openAIResponsesWebSocketURL(std::string_view base_url);

class OpenAIWebSocketPool {
 public:
  struct Limits {
    std::chrono::seconds exchange{600};
    std::chrono::seconds handshake{120};
    std::chrono::seconds idle_frame{120};
    std::chrono::seconds parked{300};
    std::chrono::seconds max_age{3300};
  };

  OpenAIWebSocketPool();
  explicit OpenAIWebSocketPool(Limits limits);
  ~OpenAIWebSocketPool();
  OpenAIWebSocketPool(const OpenAIWebSocketPool&) = delete;
  OpenAIWebSocketPool& operator=(const OpenAIWebSocketPool&) = delete;

  // One exchange: `request` is the encoded Responses request; its type becomes
  // "response.create". At most two tries (a reused or shortened request that failed before
  // output is tried again on a new connection). Dial failures are "OpenAI Responses WebSocket
  // failed (HTTP %d): %s" or "OpenAI Responses WebSocket connection failed: %w".
  base::Result<openAIWebSocketResult> doOpenAIResponsesWebSocket(const base::Context& ctx,
                                                                 std::string_view endpoint,
                                                                 std::string_view request,
                                                                 const HeaderSet& headers,
                                                                 const DeltaCallback& on_delta);

  // Dials and parks a connection unless one younger than the age limit is parked.
  base::Result<void> Warm(const base::Context& ctx, std::string_view endpoint,
                          const HeaderSet& headers);

  // Closes the parked connection; no connection enters the pool afterwards. Safe to repeat.
  void Close();

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

// A failed dial: the handshake was refused with an HTTP answer.
inline constexpr base::ErrorKind kOpenAIWebSocketRefused{"OpenAI Responses WebSocket refused"};

}  // namespace providers
