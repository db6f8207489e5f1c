#include "virir/internal/agents/llms/providers/ollama_stream.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "virir/internal/agents/llms/providers/costs.h"
#include "virir/internal/entities/json.h"

namespace providers {
namespace {

// Token counts come from the server: each is kept at most this, so that sums stay exact.
constexpr std::int64_t kMaxTokenCount = std::int64_t{1} << 50;

}  // namespace

ollamaLineReader::ollamaLineReader(ByteSource source, std::size_t max_line)
    : source_(std::move(source)), max_line_(max_line) {
  buffer_.resize(std::min(kInitialBuffer, max_line_ + 1));
}

base::Result<std::optional<std::string_view>> ollamaLineReader::Next() {
  if (failed_) return std::unexpected(*failed_);
  for (;;) {
    const std::string_view unread(buffer_.data() + start_, end_ - start_);
    const auto feed = unread.find('\n', scanned_);
    if (feed != std::string_view::npos && feed <= max_line_) {
      start_ += feed + 1;
      scanned_ = 0;
      return unread.substr(0, feed);
    }
    scanned_ = unread.size();
    if (unread.size() > max_line_) {
      failed_ = base::Error(kOllamaLineTooLong,
                            fmt::format("Ollama stream line longer than {} bytes", max_line_));
      return std::unexpected(*failed_);
    }
    if (eof_) {
      if (unread.empty()) return std::nullopt;
      start_ = end_;
      scanned_ = 0;
      return unread;
    }
    if (end_ == buffer_.size()) {
      // Full: the unread bytes move to the front, and when that frees nothing the buffer
      // doubles, up to one byte more than the longest line (which shows a line too long).
      if (start_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= start_;
        start_ = 0;
      }
      if (end_ == buffer_.size()) buffer_.resize(std::min(buffer_.size() * 2, max_line_ + 1));
    }
    const std::size_t room = buffer_.size() - end_;
    base::Result<std::size_t> n = source_(std::span<char>(buffer_.data() + end_, room));
    if (!n) {
      failed_ = n.error();
      return std::unexpected(*failed_);
    }
    end_ += std::min(*n, room);
    if (*n == 0) eof_ = true;
  }
}

base::Result<void> ollamaChatStream::Apply(std::string_view line) {
  line = base::TrimSpace(line);
  if (line.empty()) return {};
  ollamaChatChunk chunk;
  if (base::Result<void> decoded = entities::json::Unmarshal(line, chunk); !decoded) {
    return base::Wrap(decoded, "decode Ollama stream chunk");
  }
  if (!chunk.Error.empty()) {
    const base::ValueForError cut = base::CutForError(chunk.Error);
    return base::Fail("Ollama generation error: " + cut.text + cut.note);
  }
  const std::size_t added = chunk.Message.Thinking.size() + chunk.Message.Content.size();
  if (text_.size() + thinking_.size() + added > max_reply_bytes_) {
    return base::Fail(kOllamaReplyTooLarge,
                      fmt::format("Ollama reply larger than {} bytes", max_reply_bytes_));
  }
  if (!chunk.Message.Thinking.empty()) {
    thinking_ += chunk.Message.Thinking;
    if (on_delta_) {
      on_delta_(StreamDelta{.Type = StreamDeltaType::Thinking,
                            .Text = std::move(chunk.Message.Thinking),
                            .HostedTool = nullptr});
    }
  }
  if (!chunk.Message.Content.empty()) {
    text_ += chunk.Message.Content;
    if (on_delta_) {
      on_delta_(StreamDelta{.Type = StreamDeltaType::Text,
                            .Text = std::move(chunk.Message.Content),
                            .HostedTool = nullptr});
    }
  }
  if (chunk.PromptEvalCount >= 1) input_tokens_ = std::min(chunk.PromptEvalCount, kMaxTokenCount);
  if (chunk.EvalCount >= 1) output_tokens_ = std::min(chunk.EvalCount, kMaxTokenCount);
  return {};
}

entities::LLMCost ollamaCost(std::int64_t input_tokens, std::int64_t output_tokens,
                             const entities::Model* model) {
  entities::LLMCost cost;
  cost.InputTokens = input_tokens;
  cost.OutputTokens = output_tokens;
  finalizeCostEstimate(&cost, model, input_tokens, model != nullptr ? model->RawModelName : "", {});
  return cost;
}

}  // namespace providers
