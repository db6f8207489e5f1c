#pragma once

// The cost estimate every model back-end writes into the cost record of a conversation, priced
// by the model's catalogue prices. The rules themselves (tiers, rates, meter prices) are
// rules::pricing's; these functions apply them to the agent's entities.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace providers {

// Usage of a call that is not counted in tokens (web-search calls, generated images), priced
// by the model's meter prices when the estimate is finalised.
struct meteredUsage {
  std::string sku;
  std::string description;
  std::int64_t quantity = 0;
  std::string unit;  // "call", "image", ... compared exactly with a meter price's unit
  // Conditions a meter price may state ("quality", "size"); a missing name reads as "".
  std::map<std::string, std::string, std::less<>> attributes;
  std::string billingModel;
};

// The dollar cost of `tokens` tokens at the input (or output) rate of the model's text tier
// that `prompt_tokens` (the request's whole prompt, cache tokens included) selects: the first
// tier, in list order, whose modality is empty or "text" and whose bounds hold the prompt size.
// 0 without a model, pricing, tier or usable rate, and for `tokens` ≤ 0.
float inputCostUSD(std::int64_t tokens, std::int64_t prompt_tokens, const entities::Model* model);
float outputCostUSD(std::int64_t tokens, std::int64_t prompt_tokens, const entities::Model* model);

// The dollar cost of tokens written to (read from) the prompt cache: at the tier's cache-write
// (cached-input) rate when it has a positive price, else at the input rate times
// `fallback_factor` (for example 1.25 for five-minute cache writes, 0.1 for reads).
float cacheCreationInputCostUSD(std::int64_t tokens, std::int64_t prompt_tokens,
                                const entities::Model* model, float fallback_factor);
float cacheReadInputCostUSD(std::int64_t tokens, std::int64_t prompt_tokens,
                            const entities::Model* model, float fallback_factor);

// The meter price of the model that prices `usage`: among the prices whose SKU and unit equal
// the usage's (exactly) and all of whose attributes equal the usage's attribute of that name,
// the one with the most attributes, the earlier one on a tie. nullptr when none fits.
const entities::ModelMeterPrice* matchingMeterPrice(const entities::Model* model,
                                                    const meteredUsage& usage);

// Completes `cost`, whose token counts and token costs the back-end has set: token line items
// ("model.input", "model.cache_write", "model.cached_input", "model.output") when a tier
// prices `prompt_tokens`, one line item per usage with a quantity above 0 (priced and added to
// TotalCostUSD, or "unavailable" without a cost), and the estimate status ("estimated",
// "partially_estimated" or "unavailable"). The token costs are not changed or added to the
// total. A line item's CostNanoUSD is exact integer nano-dollars: the rule's own figure when
// the record's dollar amount is what the rule gives for the line, else the dollar amount read
// at its single-precision digits ($0.03 is 30,000,000). Nothing happens without a record.
void finalizeCostEstimate(entities::LLMCost* cost, const entities::Model* model,
                          std::int64_t prompt_tokens, std::string_view billing_model,
                          const std::vector<meteredUsage>& usages);

// The cost of a call counted in input and output tokens alone (no cache counts, no metered
// usage): both at the rates of the tier that `input_tokens` selects, finalised with
// `billing_model`.
entities::LLMCost inputOutputCost(std::int64_t input_tokens, std::int64_t output_tokens,
                                  const entities::Model* model, std::string_view billing_model);

}  // namespace providers
