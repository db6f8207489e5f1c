#include "virir/internal/agents/llms/providers/gemini_request.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "base/go_format.h"
#include "base/text.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/gemini_wire.h"
#include "virir/internal/networking/zeru/documents_service.h"

namespace providers {
namespace {

// The price of a cached token against an input token when the tier has no cached-input price.
constexpr float kCacheReadFallbackFactor = 0.25F;
constexpr std::string_view kImageModality = "IMAGE";

}  // namespace

std::string geminiSystemPrompt(const base::Context& ctx, const entities::LLMConversation& turn,
                               zeru::DocumentsService* documents, std::string_view log_tag) {
  const entities::LLMPrompt& prompt = *turn.Prompt;
  if (!prompt.SystemPromptContent.empty() || prompt.SystemPromptDocumentID.empty()) {
    return prompt.SystemPromptContent;
  }
  auto failed = [&](std::string_view why) {
    core::log::Print(
        fmt::format("{} failed to get system prompt: conversation_id={} "
                    "document_id={} err={}",
                    log_tag, turn.ID, prompt.SystemPromptDocumentID, why));
  };
  if (documents == nullptr) {
    failed("no documents service");
    return {};
  }
  base::Result<entities::Document> document =
      documents->GetDocument(ctx, prompt.SystemPromptDocumentID);
  if (!document) {
    failed(document.error().message());
    return {};
  }
  return document->Content;
}

bool isGeminiImageGenerationModel(const entities::Model* model) {
  if (model == nullptr) return false;
  return std::ranges::find(model->ResponseModalities, kImageModality) !=
         model->ResponseModalities.end();
}

nlohmann::json geminiNumber(float value) {
  const std::optional<std::string> text = base::JsonFloat32(value);
  if (!text) return nullptr;
  return std::strtod(text->c_str(), nullptr);
}

nlohmann::json geminiThinkingConfig(std::string_view level) {
  nlohmann::json config = nlohmann::json::object();
  config[gemini_wire::kIncludeThoughts] = true;
  config[gemini_wire::kThinkingLevel] = base::AsciiUpper(level);
  return config;
}

entities::LLMCost geminiTurnCost(std::int64_t input, std::int64_t output, std::int64_t cached,
                                 const entities::Model* model,
                                 const std::vector<meteredUsage>& usages) {
  float cache_read_cost = 0;
  float input_cost = 0;
  if (cached > 0) {
    cache_read_cost = cacheReadInputCostUSD(cached, input, model, kCacheReadFallbackFactor);
    input_cost = inputCostUSD(std::max<std::int64_t>(0, input - cached), input, model);
  } else {
    cached = 0;
    input_cost = inputCostUSD(input, input, model);
  }
  entities::LLMCost cost;
  cost.InputTokens = input;
  cost.OutputTokens = output;
  cost.InputCostUSD = cache_read_cost + input_cost;
  cost.OutputCostUSD = outputCostUSD(output, input, model);
  cost.TotalCostUSD = cost.InputCostUSD + cost.OutputCostUSD;
  cost.CacheReadInputTokens = cached;
  cost.CacheReadInputCostUSD = cache_read_cost;
  finalizeCostEstimate(&cost, model, input, model != nullptr ? model->RawModelName : "", usages);
  return cost;
}

}  // namespace providers
