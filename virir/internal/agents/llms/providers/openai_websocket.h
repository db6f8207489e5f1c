#pragma once

// OpenAI Responses over a WebSocket kept open between requests: one pooled connection per
// provider object, continuation with the previous response's id and only the new input items,
// the frame reader, the time limits and closing.

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/openai_responses.h"
#include "virir/internal/agents/llms/providers/transport.h"

namespace providers {

class openAIWebSocketSession;

// The WebSocket endpoint for a base address: https -> wss, http -> ws, followed by
// "/responses".
std::string openAIResponsesWebSocketURL(std::string_view base_url);

// A request in the form continuation compares: `settings` is the request without "input" and
// "previous_response_id", encoded with object keys in sorted order; `items` are its input
// items encoded the same way. None when the request is not an object or its input is not a
// list.
struct canonicalOpenAIRequestForm {
  std::string settings;
  std::vector<std::string> items;
};
std::optional<canonicalOpenAIRequestForm> canonicalOpenAIRequest(const nlohmann::json& request);
// Output items (or any list) encoded the same way; none for a value that is not a list.
std::optional<std::vector<std::string>> canonicalOpenAIItems(const nlohmann::json& items);

// What the previous response on a connection covered: its id, the settings of the request that
// made it, and that request's input items followed by the response's output items.
struct openAIWebSocketContinuation {
  std::string responseID;
  std::string settings;
  std::vector<std::string> items;
};
// The continuation left by a full request and its completed response; none without a
// response id.
std::optional<openAIWebSocketContinuation> newOpenAIWebSocketContinuation(
    const nlohmann::json& request, const nlohmann::json& completed_response);

// The request to send on a connection that holds `continuation`: with the same settings and
// an input that begins with every continued item and has more, a copy with
// "previous_response_id" and only the new items (`shortened`); otherwise the request whole.
struct openAIContinuedRequest {
  nlohmann::json request;
  bool shortened = false;
};
openAIContinuedRequest continuedOpenAIRequest(
    const std::optional<openAIWebSocketContinuation>& continuation, const nlohmann::json& request);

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
