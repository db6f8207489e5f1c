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
