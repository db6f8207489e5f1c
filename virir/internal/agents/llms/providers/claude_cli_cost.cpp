#include "virir/internal/agents/llms/providers/claude_cli_cost.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "schemas/rules/pricing/rate.h"
#include "virir/internal/agents/llms/providers/costs.h"

namespace providers {
namespace {

constexpr float kFiveMinuteWriteFactor = 1.25F;
constexpr float kOneHourWriteFactor = 2.0F;
constexpr float kCacheReadFactor = 0.1F;

}  // namespace

entities::LLMCost claudeCLICost(const entities::Model* model, std::int64_t input_tokens,
                                std::int64_t output_tokens, std::int64_t cache_read_tokens,
                                std::int64_t cache_write_tokens,
                                std::int64_t one_hour_cache_write_tokens,
                                std::int64_t thinking_tokens, double list_cost_usd) {
  const std::int64_t prompt = input_tokens + cache_read_tokens + cache_write_tokens;
  const std::int64_t one_hour = std::min(cache_write_tokens, one_hour_cache_write_tokens);
  const std::int64_t five_minute = cache_write_tokens - one_hour;

  const float input_cost = inputCostUSD(input_tokens, prompt, model);
  const float output_cost = outputCostUSD(output_tokens, prompt, model);
  const float write_cost =
      cacheCreationInputCostUSD(five_minute, prompt, model, kFiveMinuteWriteFactor) +
      cacheCreationInputCostUSD(one_hour, prompt, model, kOneHourWriteFactor);
  const float read_cost = cacheReadInputCostUSD(cache_read_tokens, prompt, model, kCacheReadFactor);

  entities::LLMCost cost;
  cost.InputTokens = prompt;
  cost.OutputTokens = output_tokens;
  cost.InputCostUSD = input_cost + write_cost + read_cost;
  cost.OutputCostUSD = output_cost;
  cost.TotalCostUSD = output_cost + input_cost + write_cost + read_cost;
  cost.CacheCreationInputTokens = cache_write_tokens;
  cost.CacheReadInputTokens = cache_read_tokens;
  cost.CacheCreationInputCostUSD = write_cost;
  cost.CacheReadInputCostUSD = read_cost;

  const std::string billing_model = model != nullptr ? model->RawModelName : std::string();
  finalizeCostEstimate(&cost, model, prompt, billing_model, {});

  if (thinking_tokens > 0) {
    entities::LLMCostLineItem thinking;
    thinking.SKU = "model.thinking";
    thinking.Description = "Thinking tokens (included in output)";
    thinking.Quantity = thinking_tokens;
    thinking.Unit = "token";
    thinking.EstimateStatus = entities::kEstimateEstimated;
    thinking.BillingModel = billing_model;
    cost.LineItems.push_back(std::move(thinking));
  }
  if (std::isfinite(list_cost_usd) && list_cost_usd > 0) {
    // A figure from the CLI beyond what the record holds is kept at its largest value.
    list_cost_usd = std::min(list_cost_usd, static_cast<double>(std::numeric_limits<float>::max()));
    cost.TotalCostUSD = static_cast<float>(list_cost_usd);
    entities::LLMCostLineItem list;
    list.SKU = "claude_code.list_total";
    list.Description = "Claude Code list-price total (not billed under a subscription)";
    list.Quantity = 1;
    list.Unit = "turn";
    list.CostNanoUSD = rules::pricing::NanoUsd(list_cost_usd);
    list.EstimateStatus = entities::kEstimateEstimated;
    list.BillingModel = billing_model;
    cost.LineItems.push_back(std::move(list));
    cost.EstimateStatus = entities::kEstimateEstimated;
  }
  return cost;
}

}  // namespace providers
