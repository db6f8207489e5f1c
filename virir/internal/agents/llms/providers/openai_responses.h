#pragma once

// The reader of OpenAI Responses stream events, shared by the WebSocket and the server-sent
// event transports: text, reasoning and hosted-tool activity streamed through the delta
// callback, the completed response with its output items, and token counts.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// Reads events until the response is finished ("response.completed", "response.done",
// "response.incomplete"): text and reasoning fragments and hosted web-search activity go to
// `on_delta` as they come. Errors: "OpenAI Responses stream read failed: %w" (the context's
// cause when it ended; an end of input is ErrUnexpectedEOF), "decode OpenAI Responses event:
// %s", "OpenAI Responses stream returned %s: %s" (the event type and its error as JSON, cut as
// base::CutForError cuts). Once text, reasoning or image generation has started, every error
// is also kOpenAIOutputStarted ("OpenAI stream failed after output started: %w").
base::Result<openAIWebSocketResult> readOpenAIResponseEvents(const base::Context& ctx,
                                                             const OpenAIEventSource& next,
                                                             const DeltaCallback& on_delta);

// The deepest nesting of arrays and objects an event (or a request) may have.
inline constexpr std::size_t kMaxOpenAIEventDepth = 128;
// Decodes one JSON text of the vendor's, refusing nesting deeper than kMaxOpenAIEventDepth;
// errors never quote the text.
base::Result<nlohmann::json> decodeOpenAIEventJSON(std::string_view text);

// Sends a hosted-tool delta for an output item (JSON text) of type "web_search_call" with an
// id; nothing for other items, undecodable ones or without a callback.
void emitOpenAIHostedTool(const std::string& item_json, bool completed,
                          const DeltaCallback& on_delta);

// Token counts of a completed response: its "usage" counts, each of input and output taking
// the fallback when missing or not above 0; cached from "input_tokens_details", else 0.
struct openAIUsage {
  std::int64_t inputTokens = 0;
  std::int64_t outputTokens = 0;
  std::int64_t cacheReadInputTokens = 0;
};
openAIUsage openAIMapUsage(const nlohmann::json& response, std::int64_t fallback_input,
                           std::int64_t fallback_output);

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
// reasoning options: a non-empty text that does not already occur in `reasoning` is appended
// (and sent as a thinking delta); two line feeds are appended (and sent) unless `reasoning` is
// empty or already ends with them.
void appendOpenAIThinkingTextIfNew(std::string& reasoning, const std::string& text,
                                   const DeltaCallback& on_delta);
void appendOpenAIThinkingSeparator(std::string& reasoning, const DeltaCallback& on_delta);
// The same without a callback.
void appendReasoningIfNew(std::string& reasoning, const std::string& text);
void appendReasoningSeparator(std::string& reasoning);

}  // namespace providers
