#pragma once

// The reply of an Ollama chat turn: a stream of JSON lines, split by a bounded line reader and
// applied one chunk at a time, with thinking and text fragments handed to the delta callback as
// they arrive; and the turn's token-only cost.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "virir/internal/agents/llms/providers/bounded_lines.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace providers {

// A line of the reply longer than the reader holds.
inline constexpr base::ErrorKind kOllamaLineTooLong{"Ollama stream line too long"};
// A reply whose thinking and text together pass kOllamaMaxReplyBytes.
inline constexpr base::ErrorKind kOllamaReplyTooLarge{"Ollama reply too large"};

// The most thinking and text bytes one reply may accumulate.
inline constexpr std::size_t kOllamaMaxReplyBytes = std::size_t{64} << 20;

// Splits a body into lines: a line ends at a line feed (a carriage return before it stays), or
// at the end of the body when bytes are left. The buffer starts at 64 KiB and grows to hold a
// line of up to 16 MiB; a longer line fails with kOllamaLineTooLong ("Ollama stream line longer
// than N bytes").
class ollamaLineReader : public boundedLineReader {
 public:
  static constexpr std::size_t kInitialBuffer = std::size_t{64} << 10;
  static constexpr std::size_t kMaxLine = std::size_t{16} << 20;

  explicit ollamaLineReader(ByteSource source, std::size_t max_line = kMaxLine)
      : boundedLineReader(std::move(source), {.initial_buffer = kInitialBuffer,
                                              .max_line = max_line,
                                              .drop_carriage_return = false,
                                              .keep_unended_line = true,
                                              .too_long = &kOllamaLineTooLong,
                                              .too_long_name = "Ollama stream line"}) {}
};

// The message of a chunk.
struct ollamaMessage {
  std::string Role;      // "role"
  std::string Content;   // "content"
  std::string Thinking;  // "thinking"

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("role", s.Role);
    v("content", s.Content);
    v("thinking", s.Thinking);
  }
};

// One line of the chat stream.
struct ollamaChatChunk {
  std::string Model;  // "model"
  ollamaMessage Message;
  bool Done = false;
  std::string DoneReason;
  std::int64_t PromptEvalCount = 0;
  std::int64_t EvalCount = 0;
  std::string Error;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("model", s.Model);
    v("message", s.Message);
    v("done", s.Done);
    v("done_reason", s.DoneReason);
    v("prompt_eval_count", s.PromptEvalCount);
    v("eval_count", s.EvalCount);
    v("error", s.Error);
  }
};

// The reply of one turn as its lines arrive. Belongs to the one thread that reads the stream.
class ollamaChatStream {
 public:
  // `on_delta` may be empty; it must outlive the reader.
  explicit ollamaChatStream(const DeltaCallback& on_delta,
                            std::size_t max_reply_bytes = kOllamaMaxReplyBytes)
      : on_delta_(on_delta), max_reply_bytes_(max_reply_bytes) {}

  // Applies one line: trimmed; an empty one is skipped. Thinking then text go to the reply and
  // the callback; counts of at least 1 replace the earlier ones; "done" ends nothing. Fails
  // with "decode Ollama stream chunk: %w", "Ollama generation error: %s" or
  // kOllamaReplyTooLarge.
  base::Result<void> Apply(std::string_view line);

  const std::string& text() const { return text_; }
  const std::string& thinking() const { return thinking_; }
  std::int64_t input_tokens() const { return input_tokens_; }
  std::int64_t output_tokens() const { return output_tokens_; }

 private:
  const DeltaCallback& on_delta_;
  const std::size_t max_reply_bytes_;
  std::string text_;
  std::string thinking_;
  std::int64_t input_tokens_ = 0;
  std::int64_t output_tokens_ = 0;
};

// Token counts with every cost 0, finalised at the catalogue model's prices (may be null) with
// its raw name as billing model.
entities::LLMCost ollamaCost(std::int64_t input_tokens, std::int64_t output_tokens,
                             const entities::Model* model);

}  // namespace providers
