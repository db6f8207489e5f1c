#pragma once

// The events of a streamed Anthropic Messages reply, read one at a time into the reply's
// content blocks and usage, with text and thinking fragments handed to the delta callback as
// they arrive; and the conversation's response and cost made from the finished reply.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "virir/internal/agents/llms/providers/anthropic_request.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/model.h"

namespace providers {

// The most text and thinking bytes one reply may accumulate, and the most content blocks it
// may hold; a stream beyond either fails.
inline constexpr std::size_t kAnthropicMaxReplyBytes = 64 << 20;
inline constexpr std::size_t kAnthropicMaxContentBlocks = 4096;

// A reply beyond kAnthropicMaxReplyBytes or kAnthropicMaxContentBlocks.
inline constexpr base::ErrorKind kAnthropicReplyTooLarge{"Anthropic reply too large"};

struct anthropicUsage {
  std::int64_t input_tokens = 0;
  std::int64_t output_tokens = 0;
  std::int64_t cache_creation_input_tokens = 0;
  std::int64_t cache_read_input_tokens = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("input_tokens", s.input_tokens);
    v("output_tokens", s.output_tokens);
    v("cache_creation_input_tokens", s.cache_creation_input_tokens);
    v("cache_read_input_tokens", s.cache_read_input_tokens);
  }
};

struct anthropicResponse {
  std::vector<anthropicContentBlock> content;
  anthropicUsage usage;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("content", s.content);
    v("usage", s.usage);
  }
};

struct anthropicStreamDelta {
  std::string type;
  std::string text;
  std::string thinking;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.type);
    v("text", s.text);
    v("thinking", s.thinking);
  }
};

struct anthropicStreamError {
  std::string type;
  std::string message;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.type);
    v("message", s.message);
  }
};

// A member kept as its JSON value, decoded only when needed; absent when missing or null.
struct anthropicRawJSON {
  std::optional<entities::json::Document> value;
};
base::Result<void> DecodeJson(const entities::json::Document& document, anthropicRawJSON& raw,
                              const std::string& path);

struct anthropicStreamEvent {
  std::string type;
  std::int64_t index = 0;
  anthropicResponse message;
  anthropicContentBlock content_block;
  anthropicStreamDelta delta;
  anthropicRawJSON usage;
  anthropicStreamError error;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.type);
    v("index", s.index);
    v("message", s.message);
    v("content_block", s.content_block);
    v("delta", s.delta);
    v("usage", s.usage);
    v("error", s.error);
  }
};

// The reply of one request as its events arrive. Belongs to the one thread that reads the
// stream.
class anthropicStreamReader {
 public:
  // `on_delta` may be empty; it must outlive the reader. `max_reply_bytes` bounds the text and
  // thinking the reply accumulates.
  explicit anthropicStreamReader(const DeltaCallback& on_delta,
                                 std::size_t max_reply_bytes = kAnthropicMaxReplyBytes)
      : on_delta_(on_delta), max_reply_bytes_(max_reply_bytes) {}

  // Applies the data of one event. True once "message_stop" has completed the reply. Fails
  // with the event's JSON decoding error, "Anthropic stream error (%s): %s" (type, message),
  // "Anthropic stream ended without message_start", or kAnthropicReplyTooLarge.
  base::Result<bool> Apply(std::string_view data);

  // The reply: its usage, and its content blocks in index order once complete.
  const anthropicResponse& response() const { return response_; }

 private:
  const DeltaCallback& on_delta_;
  const std::size_t max_reply_bytes_;
  bool started_ = false;
  std::map<std::int64_t, anthropicContentBlock> blocks_;
  std::size_t bytes_ = 0;
  anthropicResponse response_;
};

// The answer text (the text of the "text" blocks) and the reasoning (the thinking of the
// "thinking" blocks), in block order, as a new response.
entities::LLMResponse anthropicLLMResponse(const anthropicResponse& response);

// The cost of a reply's usage at the prices of `model` (the catalogue model, may be null),
// finalised with the model's raw name as billing model.
entities::LLMCost anthropicCost(const anthropicUsage& usage, const entities::Model* model);

}  // namespace providers
