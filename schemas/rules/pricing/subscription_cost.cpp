#include "schemas/rules/pricing/subscription_cost.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "schemas/rules/pricing/rate.h"
#include "schemas/rules/pricing/token_counts.h"
#include "schemas/rules/pricing/token_tier.h"

namespace rules::pricing {
namespace {

using llm::v1::LLMCost;

}  // namespace

void AddThinkingItem(LLMCost& cost, std::string_view description, int64_t tokens,
                     std::string_view billing_model) {
  if (tokens <= 0) return;
  llm::v1::LLMCostLineItem& item = *cost.add_line_items();
  item.set_sku(std::string(kThinkingSku));
  item.set_description(std::string(description));
  item.set_quantity(tokens);
  item.set_unit(llm::v1::LLM_COST_UNIT_TOKEN);
  item.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
  item.set_billing_model(std::string(billing_model));
}

LLMCost ClaudeCodeCost(const models::v1::ModelPricing& pricing, const ClaudeCodeUsage& usage,
                       std::string_view billing_model) {
  const CallTokens tokens{.uncached_input = NonNegative(usage.uncached_input),
                          .cache_read = NonNegative(usage.cache_read),
                          .cache_write = NonNegative(usage.cache_write),
                          .output = NonNegative(usage.output)};
  const int64_t one_hour = std::min(tokens.cache_write, NonNegative(usage.one_hour_cache_write));
  const int64_t five_minute = tokens.cache_write - one_hour;
  const models::v1::ModelTokenPriceTier* tier = SelectTokenTier(
      pricing, SaturatingSum(tokens.uncached_input, tokens.cache_read, tokens.cache_write));
  const TokenCosts costs{
      .tokens = tokens,
      .uncached_input = InputCost(tier, tokens.uncached_input),
      .cache_write = CacheWriteCost(tier, five_minute, kFiveMinuteCacheWriteFactor) +
                     CacheWriteCost(tier, one_hour, kOneHourCacheWriteFactor),
      .cache_read = CacheReadCost(tier, tokens.cache_read, kCacheReadFactor),
      .output = OutputCost(tier, tokens.output)};
  LLMCost cost = AssembleCost(costs, tier != nullptr, pricing, billing_model, {});
  AddThinkingItem(cost, kClaudeCodeThinkingDescription, usage.thinking, billing_model);

  if (std::isfinite(usage.list_total_usd) && usage.list_total_usd > 0) {
    // A total beyond the float range keeps the largest float rather than an undefined value.
    cost.set_total_cost_usd(static_cast<float>(
        std::min(usage.list_total_usd, static_cast<double>(std::numeric_limits<float>::max()))));
    llm::v1::LLMCostLineItem& item = *cost.add_line_items();
    item.set_sku(std::string(kClaudeCodeListTotalSku));
    item.set_description(std::string(kClaudeCodeListTotalDescription));
    item.set_quantity(1);
    // The item counts one turn, a unit the wire has no value for.
    item.set_unit(llm::v1::LLM_COST_UNIT_UNSPECIFIED);
    item.set_cost_nano_usd(NanoUsd(usage.list_total_usd));
    item.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
    item.set_billing_model(std::string(billing_model));
    cost.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
  }
  return cost;
}

LLMCost CliSubscriptionCost(const models::v1::ModelPricing& pricing,
                            const CliSubscriptionUsage& usage, std::string_view billing_model) {
  const int64_t input = NonNegative(usage.input);
  const int64_t cached = std::min(input, NonNegative(usage.cached_input));
  const CallTokens tokens{
      .uncached_input = input - cached, .cache_read = cached, .output = NonNegative(usage.output)};
  const models::v1::ModelTokenPriceTier* tier = SelectTokenTier(pricing, input);
  const TokenCosts costs{.tokens = tokens,
                         .uncached_input = InputCost(tier, tokens.uncached_input),
                         .cache_write = {},
                         .cache_read = CacheReadCost(tier, cached, kCacheReadFactor),
                         .output = OutputCost(tier, tokens.output)};
  LLMCost cost = AssembleCost(costs, tier != nullptr, pricing, billing_model, {});
  AddThinkingItem(cost, kCliReasoningDescription, usage.reasoning, billing_model);
  cost.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
  return cost;
}

LLMCost ChatGptSubscriptionCost(const CallTokens& tokens) {
  const int64_t read = NonNegative(tokens.cache_read);
  const int64_t write = NonNegative(tokens.cache_write);
  LLMCost cost;
  cost.set_input_tokens(SaturatingSum(NonNegative(tokens.uncached_input), read, write));
  cost.set_output_tokens(NonNegative(tokens.output));
  cost.set_cache_creation_input_tokens(write);
  cost.set_cache_read_input_tokens(read);
  cost.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE);
  return cost;
}

}  // namespace rules::pricing
