// Prices calls with catalogue prices and token counts taken from the input: the first 56 bytes
// are seven little-endian 64-bit numbers (uncached input, cache reads, cache writes, output,
// one-hour cache writes, thinking tokens, and the bits of a fallback factor), the rest a
// binary `models.v1.ModelPricing`. Nothing may crash, overflow or leave a malformed cost.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "schemas/rules/pricing/list_price.h"
#include "schemas/rules/pricing/llm_cost.h"
#include "schemas/rules/pricing/meter_price.h"
#include "schemas/rules/pricing/subscription_cost.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckCost(const llm::v1::LLMCost& cost) {
  Check(cost.input_tokens() >= 0 && cost.output_tokens() >= 0);
  Check(cost.estimate_status() == llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED ||
        cost.estimate_status() == llm::v1::LLM_COST_ESTIMATE_STATUS_PARTIALLY_ESTIMATED ||
        cost.estimate_status() == llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE);
  for (const llm::v1::LLMCostLineItem& item : cost.line_items()) {
    Check(item.quantity() > 0);
    if (item.has_cost_nano_usd()) Check(item.cost_nano_usd() >= 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kHeader = 7 * sizeof(int64_t);
  if (size < kHeader) return 0;
  int64_t n[7];
  std::memcpy(n, data, kHeader);
  double factor = 0;
  std::memcpy(&factor, &n[6], sizeof factor);
  models::v1::ModelPricing pricing;
  if (!pricing.ParseFromArray(data + kHeader, static_cast<int>(size - kHeader))) return 0;

  std::vector<rules::pricing::MeteredUsage> usages{
      rules::pricing::OpenAIWebSearchUsage(n[0]),
      rules::pricing::OpenAIImageGenerationUsage(n[1], "high", ""),
      rules::pricing::GoogleImageGenerationUsage(n[2], "1K")};
  for (const models::v1::ModelMeterPrice& price : pricing.meter_prices()) {
    rules::pricing::MeteredUsage usage{.sku = price.sku(),
                                       .description = "d",
                                       .quantity = n[3],
                                       .unit = price.unit(),
                                       .attributes = {}};
    bool distinct_names = true;
    for (const auto& attribute : price.attributes()) {
      distinct_names &= usage.attributes.emplace(attribute.name(), attribute.value()).second;
    }
    // A usage that carries a price's own conditions always finds a price.
    if (distinct_names) Check(rules::pricing::MatchMeterPrice(pricing, usage) != nullptr);
    usages.push_back(std::move(usage));
  }

  CheckCost(rules::pricing::PriceLlmCall(
      pricing, {.uncached_input = n[0], .cache_read = n[1], .cache_write = n[2], .output = n[3]},
      {.cache_write = factor, .cache_read = factor}, "m", usages));
  CheckCost(rules::pricing::ClaudeCodeCost(pricing,
                                           {.uncached_input = n[0],
                                            .output = n[3],
                                            .cache_read = n[1],
                                            .cache_write = n[2],
                                            .one_hour_cache_write = n[4],
                                            .thinking = n[5],
                                            .list_total_usd = factor},
                                           "m"));
  CheckCost(rules::pricing::CliSubscriptionCost(
      pricing, {.input = n[0], .cached_input = n[1], .output = n[3], .reasoning = n[5]}, "m"));
  rules::pricing::ListPricesPerMillion(pricing);
  return 0;
}
