#pragma once

#include <cstdint>

#include "models/v1/models_types.pb.h"
#include "schemas/rules/pricing/rate.h"

namespace rules::pricing {

// The tier that prices every token of a call with `input_tokens` input tokens (uncached input,
// cache reads and cache writes together): the first text tier of `pricing.token_tiers` whose
// minimum is absent or ≤ `input_tokens` and whose exclusive maximum is absent or above it.
// Tiers of any other modality never price a call. nullptr when no tier fits.
const models::v1::ModelTokenPriceTier* SelectTokenTier(const models::v1::ModelPricing& pricing,
                                                       int64_t input_tokens);

// The cost of uncached input tokens at the tier's `input` rate; 0 without a tier.
Amount InputCost(const models::v1::ModelTokenPriceTier* tier, int64_t tokens);

// The cost of output tokens at the tier's `output` rate; 0 without a tier.
Amount OutputCost(const models::v1::ModelTokenPriceTier* tier, int64_t tokens);

// The cost of tokens written to the provider's prompt cache: at the tier's `cache_write` rate
// when that rate has a positive price (0 when its quantity ≤ 0, without falling back);
// otherwise at the `input` rate times `fallback_factor` (see `ScaledRateCost`).
Amount CacheWriteCost(const models::v1::ModelTokenPriceTier* tier, int64_t tokens,
                      double fallback_factor);

// The cost of tokens read from the provider's prompt cache, by the same rule at the tier's
// `cached_input` rate.
Amount CacheReadCost(const models::v1::ModelTokenPriceTier* tier, int64_t tokens,
                     double fallback_factor);

}  // namespace rules::pricing
