#include "schemas/rules/pricing/list_price.h"

namespace rules::pricing {
namespace {

float PerMillionUsd(const models::v1::ModelPriceRate& rate) {
  // A negative price is no price: it is shown as 0, as the call pricing treats it.
  if (rate.quantity() < 1 || rate.price_nano_usd() < 0) return 0;
  return static_cast<float>(static_cast<double>(rate.price_nano_usd()) * 1e6 /
                            static_cast<double>(rate.quantity()) / 1e9);
}

}  // namespace

ListPrices ListPricesPerMillion(const models::v1::ModelPricing& pricing) {
  for (const models::v1::ModelTokenPriceTier& tier : pricing.token_tiers()) {
    if (tier.modality() != models::v1::MODEL_PRICE_MODALITY_TEXT) continue;
    return ListPrices{.input_per_million_usd = PerMillionUsd(tier.input()),
                      .output_per_million_usd = PerMillionUsd(tier.output())};
  }
  return {};
}

}  // namespace rules::pricing
