#include "schemas/rules/pricing/meter_price.h"

#include <algorithm>

namespace rules::pricing {
namespace {

using models::v1::ModelMeterPrice;

bool AttributesHold(const ModelMeterPrice& price, const MeteredUsage& usage) {
  return std::ranges::all_of(price.attributes(), [&](const models::v1::ModelPriceAttribute& a) {
    const auto found = usage.attributes.find(a.name());
    const std::string_view value =
        found == usage.attributes.end() ? std::string_view() : std::string_view(found->second);
    return value == a.value();
  });
}

}  // namespace

MeteredUsage OpenAIWebSearchUsage(int64_t calls) {
  return MeteredUsage{.sku = std::string(kOpenAIWebSearchSku),
                      .description = std::string(kOpenAIWebSearchDescription),
                      .quantity = calls,
                      .unit = models::v1::MODEL_PRICE_UNIT_CALL,
                      .attributes = {}};
}

MeteredUsage OpenAIImageGenerationUsage(int64_t calls, std::string_view quality,
                                        std::string_view size) {
  MeteredUsage usage{.sku = std::string(kOpenAIImageGenerationSku),
                     .description = std::string(kGeneratedImagesDescription),
                     .quantity = calls,
                     .unit = models::v1::MODEL_PRICE_UNIT_IMAGE,
                     .attributes = {}};
  usage.attributes.emplace(kQualityAttribute, quality);
  usage.attributes.emplace(kSizeAttribute, size);
  return usage;
}

MeteredUsage GoogleImageGenerationUsage(int64_t images, std::string_view size) {
  MeteredUsage usage{.sku = std::string(kGoogleImageGenerationSku),
                     .description = std::string(kGeneratedImagesDescription),
                     .quantity = images,
                     .unit = models::v1::MODEL_PRICE_UNIT_IMAGE,
                     .attributes = {}};
  usage.attributes.emplace(kSizeAttribute, size);
  return usage;
}

const ModelMeterPrice* MatchMeterPrice(const models::v1::ModelPricing& pricing,
                                       const MeteredUsage& usage) {
  const ModelMeterPrice* best = nullptr;
  for (const ModelMeterPrice& price : pricing.meter_prices()) {
    if (price.sku() != usage.sku || price.unit() != usage.unit) continue;
    if (!AttributesHold(price, usage)) continue;
    if (best == nullptr || price.attributes_size() > best->attributes_size()) best = &price;
  }
  return best;
}

}  // namespace rules::pricing
