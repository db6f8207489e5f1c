#pragma once

#include <cstdint>

#include "models/v1/models_types.pb.h"

namespace rules::pricing {

// Nano-US-dollars in one US dollar.
inline constexpr double kNanoUsdPerUsd = 1e9;

// A cost both ways it is recorded: single-precision US dollars for the amounts of an
// `llm.v1.LLMCost`, and integer nano-dollars for the `cost_nano_usd` of its line items.
struct Amount {
  float usd = 0;
  int64_t nano_usd = 0;
};

// What `units` units cost at `rate`: units × price_nano_usd ÷ quantity nano-dollars. The dollar
// amount is that ÷ 10^9, computed in double precision and kept in single precision (the largest
// possible, about 8.5e28 USD, fits a float); the nano-dollars are computed exactly in integers
// and rounded to the nearest, halves away from zero, saturating at the int64 maximum. 0 when
// `units` ≤ 0, the price ≤ 0 or the quantity ≤ 0 (an absent rate reads as zeros).
Amount RateCost(int64_t units, const models::v1::ModelPriceRate& rate);

// The dollar part of `RateCost`.
float RateCostUsd(int64_t units, const models::v1::ModelPriceRate& rate);

// `RateCost` times a fallback factor: the dollars multiplied in single precision, the
// nano-dollars computed in double precision and rounded like `NanoUsd`. A factor that is
// negative, NaN or infinite gives 0.
Amount ScaledRateCost(int64_t units, const models::v1::ModelPriceRate& rate, double factor);

// The sum of two costs: dollars added in single precision, nano-dollars saturating.
Amount operator+(const Amount& a, const Amount& b);

// A dollar amount as integer nano-dollars: `usd` × 10^9 rounded to the nearest integer, halves
// away from zero. Amounts beyond the int64 range give the nearest end of the range; NaN gives 0.
int64_t NanoUsd(double usd);

}  // namespace rules::pricing
