#pragma once

// The chunks of a streamed OpenRouter chat completion, read one event at a time into the
// answer, the reasoning and the token counts, with text and reasoning fragments handed to the
// delta callback as they arrive.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/json.h"

namespace providers {

// A chunk that reports an error: "OpenRouter error %s: %s" (code, message).
inline constexpr base::ErrorKind kOpenRouterStreamError{"OpenRouter error"};
// A reply whose text and reasoning together pass kOpenRouterMaxReplyBytes.
inline constexpr base::ErrorKind kOpenRouterReplyTooLarge{"OpenRouter reply too large"};

// The most text and reasoning bytes one reply may accumulate.
inline constexpr std::size_t kOpenRouterMaxReplyBytes = std::size_t{64} << 20;

// An error's code: a number before the stream starts, a text (such as "server_error") in a
// chunk of a running stream; kept as its text either way.
struct openRouterErrorCode {
  std::string text;
};
base::Result<void> DecodeJson(const entities::json::Document& document, openRouterErrorCode& code,
                              const std::string& path);

struct openRouterDelta {
  std::optional<std::string> content;    // may be absent or null
  std::optional<std::string> reasoning;  // may be absent or null

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("content", s.content);
    v("reasoning", s.reasoning);
  }
};

struct openRouterChoice {
  openRouterDelta delta;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("delta", s.delta);
  }
};

struct openRouterUsage {
  std::int64_t prompt_tokens = 0;
  std::int64_t completion_tokens = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("prompt_tokens", s.prompt_tokens);
    v("completion_tokens", s.completion_tokens);
  }
};

struct openRouterError {
  openRouterErrorCode code;
  std::string message;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("code", s.code);
    v("message", s.message);
  }
};

struct openRouterChunk {
  std::vector<openRouterChoice> choices;
  std::optional<openRouterUsage> usage;
  std::optional<openRouterError> error;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("choices", s.choices);
    v("usage", s.usage);
    v("error", s.error);
  }
};

// The reply of one request as its events arrive. Belongs to the one thread that reads the
// stream.
class openRouterStreamReader {
 public:
  // `on_delta` may be empty; it must outlive the reader.
  explicit openRouterStreamReader(const DeltaCallback& on_delta,
                                  std::size_t max_reply_bytes = kOpenRouterMaxReplyBytes)
      : on_delta_(on_delta), max_reply_bytes_(max_reply_bytes) {}

  // Applies the data of one event: true for the end marker "[DONE]". Per choice, in order, a
  // non-empty content then a non-empty reasoning go to the reply and the callback; a usage
  // replaces the counts. Fails with "decode OpenRouter chunk: %w", an error of kind
  // kOpenRouterStreamError for a chunk that carries an error, or kOpenRouterReplyTooLarge.
  base::Result<bool> Apply(std::string_view data);

  const std::string& text() const { return text_; }
  const std::string& reasoning() const { return reasoning_; }
  std::int64_t prompt_tokens() const { return prompt_tokens_; }
  std::int64_t completion_tokens() const { return completion_tokens_; }

 private:
  base::Result<void> Append(std::string& into, std::string& fragment, StreamDeltaType type);

  const DeltaCallback& on_delta_;
  const std::size_t max_reply_bytes_;
  std::string text_;
  std::string reasoning_;
  std::int64_t prompt_tokens_ = 0;
  std::int64_t completion_tokens_ = 0;
};

}  // namespace providers
