#include "virir/internal/agents/llms/providers/costs.h"

#include <charconv>
#include <optional>

#include "models/v1/models_types.pb.h"
#include "schemas/rules/pricing/llm_cost.h"
#include "schemas/rules/pricing/meter_price.h"
#include "schemas/rules/pricing/rate.h"
#include "schemas/rules/pricing/token_tier.h"

namespace providers {
namespace {

using rules::pricing::Amount;

constexpr std::string_view kTokenUnit = "token";

models::v1::ModelPriceRate RateOf(const entities::ModelPriceRate& rate) {
  models::v1::ModelPriceRate message;
  message.set_price_nano_usd(rate.PriceNanoUSD);
  message.set_quantity(rate.Quantity);
  return message;
}

void CopyRate(const entities::Ref<entities::ModelPriceRate>& rate,
              models::v1::ModelPriceRate* (models::v1::ModelTokenPriceTier::*field)(),
              models::v1::ModelTokenPriceTier& tier) {
  if (rate != nullptr) *(tier.*field)() = RateOf(*rate);
}

// The model's token tiers in the form the pricing rules read. A tier whose modality is empty or
// "text" is a text tier; any other modality (known or not) never prices tokens.
models::v1::ModelPricing TiersOf(const entities::Model* model) {
  models::v1::ModelPricing pricing;
  if (model == nullptr || model->Pricing == nullptr) return pricing;
  for (const entities::ModelTokenPriceTier& tier : model->Pricing->TokenTiers) {
    models::v1::ModelTokenPriceTier* added = pricing.add_token_tiers();
    added->set_modality(tier.Modality.empty() || tier.Modality == "text"
                            ? models::v1::MODEL_PRICE_MODALITY_TEXT
                            : models::v1::MODEL_PRICE_MODALITY_UNSPECIFIED);
    if (tier.MinimumInputTokens) added->set_minimum_input_tokens(*tier.MinimumInputTokens);
    if (tier.MaximumInputTokensExclusive) {
      added->set_maximum_input_tokens_exclusive(*tier.MaximumInputTokensExclusive);
    }
    CopyRate(tier.Input, &models::v1::ModelTokenPriceTier::mutable_input, *added);
    CopyRate(tier.CachedInput, &models::v1::ModelTokenPriceTier::mutable_cached_input, *added);
    CopyRate(tier.CacheWrite, &models::v1::ModelTokenPriceTier::mutable_cache_write, *added);
    CopyRate(tier.Output, &models::v1::ModelTokenPriceTier::mutable_output, *added);
  }
  return pricing;
}

// Integer nano-dollars of a line whose record holds `usd`: the rule's exact figure when the
// record's amount is the rule's, else `usd` read at the digits a float carries, so that $0.03
// (held as 0.0299999993...) is 30,000,000 and not 29,999,999.
std::int64_t LineNanoUsd(float usd, const std::optional<Amount>& rule) {
  if (rule && rule->usd == usd) return rule->nano_usd;
  char digits[64];
  const auto written = std::to_chars(digits, digits + sizeof digits, usd);
  double value = 0;
  std::from_chars(digits, written.ptr, value);
  return rules::pricing::NanoUsd(value);
}

// The rule's cost of a cache line when the tier prices it itself; none when the back-end's
// fallback factor (unknown here) decides it.
std::optional<Amount> OwnCacheCost(const models::v1::ModelTokenPriceTier& tier,
                                   const models::v1::ModelPriceRate& own, std::int64_t tokens,
                                   bool write) {
  if (own.price_nano_usd() <= 0) return std::nullopt;
  return write ? rules::pricing::CacheWriteCost(&tier, tokens, 1)
               : rules::pricing::CacheReadCost(&tier, tokens, 1);
}

entities::LLMCostLineItem TokenLine(std::string_view sku, std::string_view description,
                                    std::int64_t quantity, std::int64_t nano_usd,
                                    std::string_view billing_model) {
  entities::LLMCostLineItem item;
  item.SKU = sku;
  item.Description = description;
  item.Quantity = quantity;
  item.Unit = kTokenUnit;
  item.CostNanoUSD = nano_usd;
  item.EstimateStatus = entities::kEstimateEstimated;
  item.BillingModel = billing_model;
  return item;
}

}  // namespace

float inputCostUSD(std::int64_t tokens, std::int64_t prompt_tokens, const entities::Model* model) {
  const auto pricing = TiersOf(model);
  return rules::pricing::InputCost(rules::pricing::SelectTokenTier(pricing, prompt_tokens), tokens)
      .usd;
}

float outputCostUSD(std::int64_t tokens, std::int64_t prompt_tokens, const entities::Model* model) {
  const auto pricing = TiersOf(model);
  return rules::pricing::OutputCost(rules::pricing::SelectTokenTier(pricing, prompt_tokens), tokens)
      .usd;
}

float cacheCreationInputCostUSD(std::int64_t tokens, std::int64_t prompt_tokens,
                                const entities::Model* model, float fallback_factor) {
  const auto pricing = TiersOf(model);
  return rules::pricing::CacheWriteCost(rules::pricing::SelectTokenTier(pricing, prompt_tokens),
                                        tokens, fallback_factor)
      .usd;
}

float cacheReadInputCostUSD(std::int64_t tokens, std::int64_t prompt_tokens,
                            const entities::Model* model, float fallback_factor) {
  const auto pricing = TiersOf(model);
  return rules::pricing::CacheReadCost(rules::pricing::SelectTokenTier(pricing, prompt_tokens),
                                       tokens, fallback_factor)
      .usd;
}

const entities::ModelMeterPrice* matchingMeterPrice(const entities::Model* model,
                                                    const meteredUsage& usage) {
  if (model == nullptr || model->Pricing == nullptr) return nullptr;
  // The rule compares units as the schema's enum; units are texts here, compared exactly, so
  // only the prices of the usage's SKU and unit go to the rule, all with one unit.
  models::v1::ModelPricing candidates;
  std::vector<const entities::ModelMeterPrice*> entries;
  for (const entities::ModelMeterPrice& price : model->Pricing->MeterPrices) {
    if (price.SKU != usage.sku || price.Unit != usage.unit) continue;
    models::v1::ModelMeterPrice* added = candidates.add_meter_prices();
    added->set_sku(price.SKU);
    for (const entities::ModelPriceAttribute& attribute : price.Attributes) {
      models::v1::ModelPriceAttribute* condition = added->add_attributes();
      condition->set_name(attribute.Name);
      condition->set_value(attribute.Value);
    }
    entries.push_back(&price);
  }
  rules::pricing::MeteredUsage rule_usage;
  rule_usage.sku = usage.sku;
  rule_usage.attributes = usage.attributes;
  const models::v1::ModelMeterPrice* best = rules::pricing::MatchMeterPrice(candidates, rule_usage);
  if (best == nullptr) return nullptr;
  for (int i = 0; i < candidates.meter_prices_size(); ++i) {
    if (&candidates.meter_prices(i) == best) return entries[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

void finalizeCostEstimate(entities::LLMCost* cost, const entities::Model* model,
                          std::int64_t prompt_tokens, std::string_view billing_model,
                          const std::vector<meteredUsage>& usages) {
  if (cost == nullptr) return;
  const auto pricing = TiersOf(model);
  const models::v1::ModelTokenPriceTier* tier =
      rules::pricing::SelectTokenTier(pricing, prompt_tokens);
  if (tier != nullptr) {
    const std::int64_t uncached =
        cost->InputTokens - cost->CacheCreationInputTokens - cost->CacheReadInputTokens;
    if (uncached > 0) {
      const float usd =
          cost->InputCostUSD - cost->CacheCreationInputCostUSD - cost->CacheReadInputCostUSD;
      cost->LineItems.push_back(
          TokenLine(rules::pricing::kInputSku, rules::pricing::kInputDescription, uncached,
                    LineNanoUsd(usd, rules::pricing::InputCost(tier, uncached)), billing_model));
    }
    if (cost->CacheCreationInputTokens > 0) {
      const auto rule =
          OwnCacheCost(*tier, tier->cache_write(), cost->CacheCreationInputTokens, true);
      cost->LineItems.push_back(
          TokenLine(rules::pricing::kCacheWriteSku, rules::pricing::kCacheWriteDescription,
                    cost->CacheCreationInputTokens,
                    LineNanoUsd(cost->CacheCreationInputCostUSD, rule), billing_model));
    }
    if (cost->CacheReadInputTokens > 0) {
      const auto rule =
          OwnCacheCost(*tier, tier->cached_input(), cost->CacheReadInputTokens, false);
      cost->LineItems.push_back(
          TokenLine(rules::pricing::kCachedInputSku, rules::pricing::kCachedInputDescription,
                    cost->CacheReadInputTokens, LineNanoUsd(cost->CacheReadInputCostUSD, rule),
                    billing_model));
    }
    if (cost->OutputTokens > 0) {
      cost->LineItems.push_back(TokenLine(
          rules::pricing::kOutputSku, rules::pricing::kOutputDescription, cost->OutputTokens,
          LineNanoUsd(cost->OutputCostUSD, rules::pricing::OutputCost(tier, cost->OutputTokens)),
          billing_model));
    }
  }

  bool priced = false;
  bool unpriced = false;
  for (const meteredUsage& usage : usages) {
    if (usage.quantity <= 0) continue;
    entities::LLMCostLineItem item;
    item.SKU = usage.sku;
    item.Description = usage.description;
    item.Quantity = usage.quantity;
    item.Unit = usage.unit;
    item.BillingModel = usage.billingModel;
    const entities::ModelMeterPrice* price = matchingMeterPrice(model, usage);
    if (price != nullptr && price->Rate != nullptr) {
      const Amount amount = rules::pricing::RateCost(usage.quantity, RateOf(*price->Rate));
      cost->TotalCostUSD += amount.usd;
      item.CostNanoUSD = amount.nano_usd;
      item.EstimateStatus = entities::kEstimateEstimated;
      priced = true;
    } else {
      item.EstimateStatus = entities::kEstimateUnavailable;
      unpriced = true;
    }
    cost->LineItems.push_back(std::move(item));
  }

  if (tier != nullptr || priced) {
    cost->EstimateStatus =
        unpriced ? entities::kEstimatePartiallyEstimated : entities::kEstimateEstimated;
  } else {
    cost->EstimateStatus = entities::kEstimateUnavailable;
  }
}

entities::LLMCost inputOutputCost(std::int64_t input_tokens, std::int64_t output_tokens,
                                  const entities::Model* model, std::string_view billing_model) {
  entities::LLMCost cost;
  cost.InputTokens = input_tokens;
  cost.OutputTokens = output_tokens;
  cost.InputCostUSD = inputCostUSD(input_tokens, input_tokens, model);
  cost.OutputCostUSD = outputCostUSD(output_tokens, input_tokens, model);
  cost.TotalCostUSD = cost.InputCostUSD + cost.OutputCostUSD;
  finalizeCostEstimate(&cost, model, input_tokens, billing_model, {});
  return cost;
}

}  // namespace providers
