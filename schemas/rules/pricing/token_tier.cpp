#include "schemas/rules/pricing/token_tier.h"

namespace rules::pricing {
namespace {

using models::v1::ModelPriceRate;
using models::v1::ModelTokenPriceTier;

bool Contains(const ModelTokenPriceTier& tier, int64_t input_tokens) {
  if (tier.has_minimum_input_tokens() && tier.minimum_input_tokens() > input_tokens) return false;
  if (tier.has_maximum_input_tokens_exclusive() &&
      tier.maximum_input_tokens_exclusive() <= input_tokens) {
    return false;
  }
  return true;
}

Amount CacheCost(const ModelTokenPriceTier* tier, const ModelPriceRate& own_rate, int64_t tokens,
                 double fallback_factor) {
  if (tier == nullptr || tokens < 1) return {};
  if (own_rate.price_nano_usd() > 0) return RateCost(tokens, own_rate);
  return ScaledRateCost(tokens, tier->input(), fallback_factor);
}

}  // namespace

const ModelTokenPriceTier* SelectTokenTier(const models::v1::ModelPricing& pricing,
                                           int64_t input_tokens) {
  for (const ModelTokenPriceTier& tier : pricing.token_tiers()) {
    if (tier.modality() == models::v1::MODEL_PRICE_MODALITY_TEXT && Contains(tier, input_tokens)) {
      return &tier;
    }
  }
  return nullptr;
}

Amount InputCost(const ModelTokenPriceTier* tier, int64_t tokens) {
  return tier == nullptr ? Amount{} : RateCost(tokens, tier->input());
}

Amount OutputCost(const ModelTokenPriceTier* tier, int64_t tokens) {
  return tier == nullptr ? Amount{} : RateCost(tokens, tier->output());
}

Amount CacheWriteCost(const ModelTokenPriceTier* tier, int64_t tokens, double fallback_factor) {
  return tier == nullptr ? Amount{} : CacheCost(tier, tier->cache_write(), tokens, fallback_factor);
}

Amount CacheReadCost(const ModelTokenPriceTier* tier, int64_t tokens, double fallback_factor) {
  return tier == nullptr ? Amount{}
                         : CacheCost(tier, tier->cached_input(), tokens, fallback_factor);
}

}  // namespace rules::pricing
