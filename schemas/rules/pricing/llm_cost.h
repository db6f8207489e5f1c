#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "llm/v1/llm_types.pb.h"
#include "models/v1/models_types.pb.h"
#include "schemas/rules/pricing/meter_price.h"
#include "schemas/rules/pricing/rate.h"

namespace rules::pricing {

// The token line items of a priced call.
inline constexpr std::string_view kInputSku = "model.input";
inline constexpr std::string_view kInputDescription = "Input tokens";
inline constexpr std::string_view kCacheWriteSku = "model.cache_write";
inline constexpr std::string_view kCacheWriteDescription = "Cache write tokens";
inline constexpr std::string_view kCachedInputSku = "model.cached_input";
inline constexpr std::string_view kCachedInputDescription = "Cached input tokens";
inline constexpr std::string_view kOutputSku = "model.output";
inline constexpr std::string_view kOutputDescription = "Output tokens";

// The token counts of one call as its provider reports them. Negative counts read as 0.
struct CallTokens {
  int64_t uncached_input = 0;  // input tokens neither read from nor written to the cache
  int64_t cache_read = 0;
  int64_t cache_write = 0;
  int64_t output = 0;  // reasoning and thinking tokens included
};

// What cache reads and writes cost relative to the input price when the tier has no price of
// its own for them (for example 0.1 for reads and 1.25 for writes).
struct CacheFallbackFactors {
  double cache_write = 1;
  double cache_read = 1;
};

// The cost of one call: token counts, amounts from the text tier that the call's total input
// selects, a line item for each of uncached input, cache writes, cache reads and output whose
// count is above 0 (when a tier was found), one line item per metered usage with a positive
// quantity (priced by its meter price and added to the total, or unpriced with status
// unavailable), and the estimate status of the whole. `billing_model` is the provider's model
// name used for the call. The total input count saturates at the int64 maximum.
llm::v1::LLMCost PriceLlmCall(const models::v1::ModelPricing& pricing, const CallTokens& tokens,
                              const CacheFallbackFactors& fallback, std::string_view billing_model,
                              std::span<const MeteredUsage> usages = {});

// The priced token components of one call, for back-ends that price them their own way.
struct TokenCosts {
  CallTokens tokens;  // negative counts read as 0
  Amount uncached_input;
  Amount cache_write;
  Amount cache_read;
  Amount output;
};

// The cost from priced components, as `PriceLlmCall` completes it: `tier_found` says whether a
// text tier priced the tokens (only then are token line items written).
llm::v1::LLMCost AssembleCost(const TokenCosts& costs, bool tier_found,
                              const models::v1::ModelPricing& pricing,
                              std::string_view billing_model, std::span<const MeteredUsage> usages);

}  // namespace rules::pricing
