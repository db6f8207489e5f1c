#pragma once

// The reader of OpenAI Responses stream events, shared by the WebSocket and the server-sent
// event transports: text, reasoning and hosted-tool activity streamed through the delta
// callback, the completed response with its output items, and token counts.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"

namespace providers {

// "OpenAI stream idle timeout": no event within the idle limit.
inline constexpr base::ErrorKind kOpenAIStreamIdleTimeout{"OpenAI stream idle timeout"};
// "OpenAI stream failed after output started": repeating the request would repeat output the
// user has seen.
inline constexpr base::ErrorKind kOpenAIOutputStarted{"OpenAI stream failed after output started"};

struct openAIWebSocketResult {
  std::string content;
  std::string reasoning;
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
  std::int64_t cacheReadInputTokens = 0;
  nlohmann::json completedResponse = nlohmann::json::object();
};

// Gives the JSON text of the next event; none at the end of the input.
using OpenAIEventSource = std::function<base::Result<std::optional<std::string>>()>;

base::Result<openAIWebSocketResult> readOpenAIResponseEvents(const base::Context& ctx,
                                                             const OpenAIEventSource& next,
                                                             const DeltaCallback& on_delta);

// The completed response's output items as JSON texts, in order; none when `output` is missing
// or not a list.
std::vector<std::string> openAIOutputItemsFromMap(const nlohmann::json& response);
// Joined text of the reasoning items (`reasoning` true) or of the other items.
std::string openAIMapOutputText(const nlohmann::json& response, bool reasoning);
// The text of a value: a string, the texts of a list joined by spaces, an object's "text" or
// "content".
std::string openAITextFromValue(const nlohmann::json& value);
// A count from an integer, a float (truncated) or decimal text; 0 otherwise.
std::int64_t openAIMapNumber(const nlohmann::json& value);

// The reasoning add-if-new rule and the paragraph separator, shared with the image and
// reasoning options.
void appendReasoningIfNew(std::string& reasoning, const std::string& text);
void appendReasoningSeparator(std::string& reasoning);

}  // namespace providers
