#include "virir/internal/agents/llms/providers/subscription_cost.h"

#include <algorithm>
#include <string>

#include "virir/internal/agents/llms/providers/costs.h"

namespace providers {
namespace {

constexpr float kCacheReadFallbackFactor = 0.1f;

}  // namespace

entities::LLMCost subscriptionTurnCost(const entities::Model* model,
                                       std::int64_t cached_input_tokens, std::int64_t input_tokens,
                                       std::int64_t output_tokens, std::int64_t reasoning_tokens) {
  const std::int64_t cached = std::min(cached_input_tokens, input_tokens);
  const float input_cost = inputCostUSD(input_tokens - cached, input_tokens, model);
  const float cache_read_cost =
      cacheReadInputCostUSD(cached, input_tokens, model, kCacheReadFallbackFactor);
  const float output_cost = outputCostUSD(output_tokens, input_tokens, model);

  entities::LLMCost cost;
  cost.InputTokens = input_tokens;
  cost.OutputTokens = output_tokens;
  cost.InputCostUSD = cache_read_cost + input_cost;
  cost.OutputCostUSD = output_cost;
  cost.TotalCostUSD = cache_read_cost + input_cost + output_cost;
  cost.CacheReadInputTokens = cached;
  cost.CacheReadInputCostUSD = cache_read_cost;

  const std::string billing_model = model != nullptr ? model->RawModelName : std::string();
  finalizeCostEstimate(&cost, model, input_tokens, billing_model, {});
  if (reasoning_tokens > 0) {
    entities::LLMCostLineItem thinking;
    thinking.SKU = "model.thinking";
    thinking.Description = "Reasoning tokens (included in output)";
    thinking.Quantity = reasoning_tokens;
    thinking.Unit = "token";
    thinking.EstimateStatus = std::string(entities::kEstimateEstimated);
    thinking.BillingModel = billing_model;
    cost.LineItems.push_back(std::move(thinking));
  }
  cost.EstimateStatus = std::string(entities::kEstimateEstimated);
  return cost;
}

}  // namespace providers
