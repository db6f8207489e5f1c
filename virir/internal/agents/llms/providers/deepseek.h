#pragma once

// The DeepSeek client: one text turn through DeepSeek's chat completions, streamed as
// server-sent events with thinking and answer fragments relayed as they arrive and the usage
// (with prompt-cache hits) in the last chunk; and the account's model listing.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/chat_completions_records.h"
#include "virir/internal/agents/llms/providers/key_http.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/conversation.h"

namespace zeru {
class DocumentsService;
}

namespace providers {

// The time one turn may take, the whole stream included.
inline constexpr std::chrono::seconds kDeepSeekTurnTimeout{120};
// A stream line may be this long; the read buffer starts smaller.
inline constexpr std::size_t kDeepSeekMaxLine = std::size_t{1} << 20;
inline constexpr std::size_t kDeepSeekInitialBuffer = std::size_t{64} << 10;

struct DeepSeekUsage {
  std::int64_t PromptTokens = 0;
  std::int64_t PromptCacheHitTokens = 0;
  std::int64_t PromptCacheMissTokens = 0;
  std::int64_t CompletionTokens = 0;
  std::int64_t TotalTokens = 0;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("prompt_tokens", s.PromptTokens);
    v("prompt_cache_hit_tokens", s.PromptCacheHitTokens);
    v("prompt_cache_miss_tokens", s.PromptCacheMissTokens);
    v("completion_tokens", s.CompletionTokens);
    v("total_tokens", s.TotalTokens);
  }
};

// One event of the stream.
using DeepSeekStreamChunk = chatCompletionsChunk<DeepSeekUsage>;

struct DeepSeekModel {
  std::string ID;
  std::string Object;
  std::string OwnedBy;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("object", s.Object);
    v("owned_by", s.OwnedBy);
  }
};
using DeepSeekModelsResponse = keyModelListing<DeepSeekModel>;

class DeepSeekProvider : public KeyClient {
 public:
  // The base address is DEEPSEEK_BASE_URL, else DeepSeek's public API.
  explicit DeepSeekProvider(std::string api_key);

  // One streamed turn within kDeepSeekTurnTimeout: the system prompt, the texts of the step's
  // messages and the prompt (attachments are never sent), the model, temperature, top-p (1
  // when unset) and thinking settings of the conversation's DeepSeek settings. Thinking and
  // answer fragments go to `on_delta` (may be empty) as they arrive; undecodable events are
  // logged and skipped. On success sets the conversation's Response (answer and thinking, an
  // empty answer included) and Cost; on failure leaves them alone. Errors: "DeepSeek request
  // needs a prompt and DeepSeek model settings", those of key_http.h's streamKeyProviderChat.
  base::Result<void> HandleDeepSeekRequest(const base::Context& ctx,
                                           const std::vector<entities::ChatMessage>& messages,
                                           entities::LLMConversation& conversation,
                                           zeru::DocumentsService* documents,
                                           const DeltaCallback& on_delta);

  // The account's models, unchanged, within 30 s.
  base::Result<std::vector<DeepSeekModel>> GetModels(const base::Context& ctx) const;
};

// "high" for low, medium and high; "max" for xhigh and max (trimmed, any letter case); empty
// (no effort) for anything else.
std::string normalizeDeepSeekReasoningEffort(std::string_view effort);

// The input cost of a turn with `prompt` tokens of which `hit` came from the prompt cache and
// `miss` did not, and the cache-read part of it. Without cache counts the whole prompt is priced
// as input; otherwise the hits at the cached-input rate (the input rate when the model has
// none) and the uncached tokens at the input rate: prompt − hit when the prompt is more than
// hit + miss, else `miss`.
std::pair<float, float> deepSeekInputCostUSD(std::int64_t prompt, std::int64_t hit,
                                             std::int64_t miss, const entities::Model* model);

// The cost of a turn's usage, finalised.
entities::LLMCost deepSeekCost(const DeepSeekUsage& usage, const entities::Model* model);

}  // namespace providers
