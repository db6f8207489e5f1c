#include "schemas/rules/pricing/llm_cost.h"

#include <algorithm>
#include <limits>
#include <string>

#include "schemas/rules/pricing/token_counts.h"
#include "schemas/rules/pricing/token_tier.h"

namespace rules::pricing {
namespace {

using llm::v1::LLMCost;
using llm::v1::LLMCostLineItem;

void AddTokenItem(LLMCost& cost, std::string_view sku, std::string_view description,
                  int64_t quantity, const Amount& amount, std::string_view billing_model) {
  if (quantity <= 0) return;
  LLMCostLineItem& item = *cost.add_line_items();
  item.set_sku(std::string(sku));
  item.set_description(std::string(description));
  item.set_quantity(quantity);
  item.set_unit(llm::v1::LLM_COST_UNIT_TOKEN);
  item.set_cost_nano_usd(amount.nano_usd);
  item.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
  item.set_billing_model(std::string(billing_model));
}

}  // namespace

LLMCost AssembleCost(const TokenCosts& costs, bool tier_found,
                     const models::v1::ModelPricing& pricing, std::string_view billing_model,
                     std::span<const MeteredUsage> usages) {
  const CallTokens tokens{.uncached_input = NonNegative(costs.tokens.uncached_input),
                          .cache_read = NonNegative(costs.tokens.cache_read),
                          .cache_write = NonNegative(costs.tokens.cache_write),
                          .output = NonNegative(costs.tokens.output)};
  LLMCost cost;
  cost.set_input_tokens(
      SaturatingSum(tokens.uncached_input, tokens.cache_read, tokens.cache_write));
  cost.set_output_tokens(tokens.output);
  cost.set_cache_creation_input_tokens(tokens.cache_write);
  cost.set_cache_read_input_tokens(tokens.cache_read);
  cost.set_input_cost_usd(costs.uncached_input.usd + costs.cache_write.usd + costs.cache_read.usd);
  cost.set_output_cost_usd(costs.output.usd);
  cost.set_total_cost_usd(cost.input_cost_usd() + cost.output_cost_usd());
  cost.set_cache_creation_input_cost_usd(costs.cache_write.usd);
  cost.set_cache_read_input_cost_usd(costs.cache_read.usd);

  bool priced = tier_found;
  bool unpriced = false;
  if (tier_found) {
    AddTokenItem(cost, kInputSku, kInputDescription, tokens.uncached_input, costs.uncached_input,
                 billing_model);
    AddTokenItem(cost, kCacheWriteSku, kCacheWriteDescription, tokens.cache_write,
                 costs.cache_write, billing_model);
    AddTokenItem(cost, kCachedInputSku, kCachedInputDescription, tokens.cache_read,
                 costs.cache_read, billing_model);
    AddTokenItem(cost, kOutputSku, kOutputDescription, tokens.output, costs.output, billing_model);
  }
  for (const MeteredUsage& usage : usages) {
    if (usage.quantity <= 0) continue;
    LLMCostLineItem& item = *cost.add_line_items();
    item.set_sku(usage.sku);
    item.set_description(usage.description);
    item.set_quantity(usage.quantity);
    // The two enums number their units alike.
    item.set_unit(static_cast<llm::v1::LLMCostUnit>(static_cast<int>(usage.unit)));
    const models::v1::ModelMeterPrice* price = MatchMeterPrice(pricing, usage);
    if (price != nullptr && price->has_rate()) {
      const Amount amount = RateCost(usage.quantity, price->rate());
      cost.set_total_cost_usd(cost.total_cost_usd() + amount.usd);
      item.set_cost_nano_usd(amount.nano_usd);
      item.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
      priced = true;
    } else {
      item.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE);
      unpriced = true;
    }
  }
  if (!priced) {
    cost.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE);
  } else if (unpriced) {
    cost.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_PARTIALLY_ESTIMATED);
  } else {
    cost.set_estimate_status(llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
  }
  return cost;
}

LLMCost PriceLlmCall(const models::v1::ModelPricing& pricing, const CallTokens& tokens,
                     const CacheFallbackFactors& fallback, std::string_view billing_model,
                     std::span<const MeteredUsage> usages) {
  TokenCosts costs{.tokens = {.uncached_input = NonNegative(tokens.uncached_input),
                              .cache_read = NonNegative(tokens.cache_read),
                              .cache_write = NonNegative(tokens.cache_write),
                              .output = NonNegative(tokens.output)},
                   .uncached_input = {},
                   .cache_write = {},
                   .cache_read = {},
                   .output = {}};
  const CallTokens& counts = costs.tokens;
  const models::v1::ModelTokenPriceTier* tier = SelectTokenTier(
      pricing, SaturatingSum(counts.uncached_input, counts.cache_read, counts.cache_write));
  costs.uncached_input = InputCost(tier, counts.uncached_input);
  costs.cache_write = CacheWriteCost(tier, counts.cache_write, fallback.cache_write);
  costs.cache_read = CacheReadCost(tier, counts.cache_read, fallback.cache_read);
  costs.output = OutputCost(tier, counts.output);
  return AssembleCost(costs, tier != nullptr, pricing, billing_model, usages);
}

}  // namespace rules::pricing
