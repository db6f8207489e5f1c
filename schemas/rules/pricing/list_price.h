#pragma once

#include "models/v1/models_types.pb.h"

namespace rules::pricing {

// The list prices that the desktop application shows in its model catalogue, in US dollars per
// million tokens.
struct ListPrices {
  float input_per_million_usd = 0;
  float output_per_million_usd = 0;
};

// List prices from the first text tier of `pricing`, whatever its bounds: for the `input` and
// the `output` rate, price_nano_usd × 1,000,000 ÷ quantity ÷ 10^9, computed in double precision
// and kept in single precision. An absent rate, a quantity below 1, a price below 0 and the
// absence of a text tier give 0.
ListPrices ListPricesPerMillion(const models::v1::ModelPricing& pricing);

}  // namespace rules::pricing
