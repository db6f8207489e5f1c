#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "models/v1/models_types.pb.h"

namespace rules::pricing {

// A billable extra of one LLM call that is not counted in tokens, as the provider client
// reports it for pricing by the model's meter prices.
struct MeteredUsage {
  std::string sku;
  std::string description;
  int64_t quantity = 0;
  models::v1::ModelPriceUnit unit = models::v1::MODEL_PRICE_UNIT_UNSPECIFIED;
  // Conditions a meter price may state ("quality", "size"); a missing name reads as "".
  std::map<std::string, std::string, std::less<>> attributes;
};

// The usages that the provider clients report.
inline constexpr std::string_view kOpenAIWebSearchSku = "openai.web_search";
inline constexpr std::string_view kOpenAIWebSearchDescription = "Web search calls";
inline constexpr std::string_view kOpenAIImageGenerationSku = "openai.image_generation";
inline constexpr std::string_view kGoogleImageGenerationSku = "google.image_generation";
inline constexpr std::string_view kGeneratedImagesDescription = "Generated images";
inline constexpr std::string_view kQualityAttribute = "quality";
inline constexpr std::string_view kSizeAttribute = "size";

// Web-search calls in an OpenAI reply (unit: call).
MeteredUsage OpenAIWebSearchUsage(int64_t calls);
// Image-generation calls in an OpenAI reply (unit: image), with the call's
// `image_generation_quality` and `image_generation_size` as attributes.
MeteredUsage OpenAIImageGenerationUsage(int64_t calls, std::string_view quality,
                                        std::string_view size);
// Images in a Gemini reply (unit: image), with the call's `image_size` as attribute "size".
MeteredUsage GoogleImageGenerationUsage(int64_t images, std::string_view size);

// The meter price of `pricing` that prices `usage`: among the prices whose SKU and unit equal
// the usage's and all of whose attributes equal the usage's attribute of that name, the one
// with the most attributes, the earlier one on a tie. nullptr when none fits.
const models::v1::ModelMeterPrice* MatchMeterPrice(const models::v1::ModelPricing& pricing,
                                                   const MeteredUsage& usage);

}  // namespace rules::pricing
