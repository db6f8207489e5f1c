#include "virir/internal/agents/llms/providers/deepseek.h"

#include <fmt/format.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "base/text.h"
#include "virir/internal/agents/llms/providers/chat_completions_messages.h"
#include "virir/internal/agents/llms/providers/costs.h"
#include "virir/internal/agents/llms/providers/key_wire.h"
#include "virir/internal/agents/llms/providers/system_prompt.h"

namespace providers {

DeepSeekProvider::DeepSeekProvider(std::string api_key)
    : KeyClient(std::move(api_key), key_wire::kDeepSeekBaseURLVariable,
                key_wire::kDeepSeekDefaultBaseURL) {}

std::string normalizeDeepSeekReasoningEffort(std::string_view effort) {
  const std::string normalized = base::AsciiLower(base::TrimSpace(effort));
  if (normalized == "low" || normalized == "medium" || normalized == "high") return "high";
  if (normalized == "xhigh" || normalized == "max") return "max";
  return {};
}

std::pair<float, float> deepSeekInputCostUSD(std::int64_t prompt, std::int64_t hit,
                                             std::int64_t miss, const entities::Model* model) {
  if (hit == 0 && miss == 0) return {inputCostUSD(prompt, prompt, model), 0.0F};
  const float read = cacheReadInputCostUSD(hit, prompt, model, 1);
  const std::int64_t uncached = prompt > hit + miss ? prompt - hit : miss;
  return {read + inputCostUSD(uncached, prompt, model), read};
}

entities::LLMCost deepSeekCost(const DeepSeekUsage& usage, const entities::Model* model) {
  const auto [input_cost, read_cost] = deepSeekInputCostUSD(
      usage.PromptTokens, usage.PromptCacheHitTokens, usage.PromptCacheMissTokens, model);
  entities::LLMCost cost;
  cost.InputTokens = usage.PromptTokens;
  cost.OutputTokens = usage.CompletionTokens;
  cost.InputCostUSD = input_cost;
  cost.OutputCostUSD = outputCostUSD(usage.CompletionTokens, usage.PromptTokens, model);
  cost.TotalCostUSD = cost.InputCostUSD + cost.OutputCostUSD;
  cost.CacheReadInputTokens = usage.PromptCacheHitTokens;
  cost.CacheReadInputCostUSD = read_cost;
  finalizeCostEstimate(&cost, model, usage.PromptTokens,
                       model != nullptr ? model->RawModelName : "", {});
  return cost;
}

base::Result<void> DeepSeekProvider::HandleDeepSeekRequest(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta) {
  if (conversation.Prompt == nullptr || conversation.Model == nullptr ||
      conversation.Model->DeepSeekMetadata == nullptr) {
    return base::Fail("DeepSeek request needs a prompt and DeepSeek model settings");
  }
  const entities::LLMPrompt& prompt = *conversation.Prompt;
  const entities::DeepSeekModelMetadata& metadata = *conversation.Model->DeepSeekMetadata;

  nlohmann::json body = {
      {"stop", nullptr},
      {"model", metadata.RawModelName},
      {"messages",
       plainChatMessages(conversationSystemPrompt(ctx, prompt, documents), messages, prompt)},
      {"temperature", float32ForJSON(metadata.Temperature)},
      {"top_p", metadata.TopP == 0 ? 1.0 : float32ForJSON(metadata.TopP)},
      {"stream", true},
      {"stream_options", {{"include_usage", true}}},
  };
  if (const std::string effort = normalizeDeepSeekReasoningEffort(metadata.ReasoningEffort);
      !effort.empty()) {
    body["thinking"] = {{"type", key_wire::kThinkingEnabled}};
    body["reasoning_effort"] = effort;
  } else {
    const bool reasoner =
        base::AsciiLower(metadata.RawModelName) == key_wire::kDeepSeekReasonerModel;
    body["thinking"] = {
        {"type", reasoner ? key_wire::kThinkingEnabled : key_wire::kThinkingDisabled}};
  }

  const keyChatStream stream{.vendor = "DeepSeek",
                             .stream_tag = "deepseek",
                             .framing = chatStreamFraming::kTrimmed,
                             .initial_buffer = kDeepSeekInitialBuffer,
                             .max_line = kDeepSeekMaxLine};
  base::Result<keyChatTurn<DeepSeekUsage>> turn = streamKeyChatTurn<DeepSeekUsage>(
      ctx, kDeepSeekTurnTimeout, base_url() + std::string(key_wire::kDeepSeekChatPath),
      authHeaders(), body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), stream,
      on_delta);
  if (!turn) return std::unexpected(turn.error());

  auto result = std::make_shared<entities::LLMResponse>();
  result->Response = std::move(turn->text.response);
  result->Thinking = std::move(turn->text.thinking);
  conversation.Response = std::move(result);
  conversation.Cost = std::make_shared<entities::LLMCost>(
      deepSeekCost(turn->usage, conversation.Model->Model.get()));
  return {};
}

base::Result<std::vector<DeepSeekModel>> DeepSeekProvider::GetModels(
    const base::Context& ctx) const {
  return listKeyProviderModels<DeepSeekModel>(
      ctx, base_url() + std::string(key_wire::kDeepSeekModelsPath), authHeaders());
}

}  // namespace providers
