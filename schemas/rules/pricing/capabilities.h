#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "models/v1/models_types.pb.h"

namespace rules::pricing {

// The settings of a settings record that take one of several words.
enum class StringSetting {
  kReasoningEffort,
  kVerbosity,
  kThinkingLevel,
  kImageAspectRatio,
  kImageSize,
  kImageGenerationQuality,
  kImageGenerationSize,
  kImageGenerationBackground,
  kImageGenerationOutputFormat,
};

// The values the model picker offers for `setting`: the `supported_values` of the model's
// capability record in their order; none when there is no model (nullptr), the model states no
// capabilities or no record for the setting.
std::vector<std::string> SupportedValues(const models::v1::Model* model, StringSetting setting);

// The image-generation settings of an OpenAI record as the desktop application reads them:
// an empty quality, size or background is "auto", an empty output format "png".
std::string_view ImageGenerationQuality(const models::v1::OpenAIModelMetadata& settings);
std::string_view ImageGenerationSize(const models::v1::OpenAIModelMetadata& settings);
std::string_view ImageGenerationBackground(const models::v1::OpenAIModelMetadata& settings);
std::string_view ImageGenerationOutputFormat(const models::v1::OpenAIModelMetadata& settings);

}  // namespace rules::pricing
