#include "schemas/rules/pricing/capabilities.h"

namespace rules::pricing {
namespace {

using models::v1::ModelCapabilities;
using models::v1::ModelStringParameterCapabilities;

const ModelStringParameterCapabilities& RecordFor(const ModelCapabilities& capabilities,
                                                  StringSetting setting) {
  switch (setting) {
    case StringSetting::kReasoningEffort:
      return capabilities.reasoning_effort();
    case StringSetting::kVerbosity:
      return capabilities.verbosity();
    case StringSetting::kThinkingLevel:
      return capabilities.thinking_level();
    case StringSetting::kImageAspectRatio:
      return capabilities.image_aspect_ratio();
    case StringSetting::kImageSize:
      return capabilities.image_size();
    case StringSetting::kImageGenerationQuality:
      return capabilities.image_generation_quality();
    case StringSetting::kImageGenerationSize:
      return capabilities.image_generation_size();
    case StringSetting::kImageGenerationBackground:
      return capabilities.image_generation_background();
    case StringSetting::kImageGenerationOutputFormat:
      return capabilities.image_generation_output_format();
  }
  return ModelStringParameterCapabilities::default_instance();
}

std::string_view OrDefault(const std::string& value, std::string_view fallback) {
  return value.empty() ? fallback : std::string_view(value);
}

}  // namespace

std::vector<std::string> SupportedValues(const models::v1::Model* model, StringSetting setting) {
  if (model == nullptr || !model->has_capabilities()) return {};
  const ModelStringParameterCapabilities& record = RecordFor(model->capabilities(), setting);
  return {record.supported_values().begin(), record.supported_values().end()};
}

std::string_view ImageGenerationQuality(const models::v1::OpenAIModelMetadata& settings) {
  return OrDefault(settings.image_generation_quality(), "auto");
}
std::string_view ImageGenerationSize(const models::v1::OpenAIModelMetadata& settings) {
  return OrDefault(settings.image_generation_size(), "auto");
}
std::string_view ImageGenerationBackground(const models::v1::OpenAIModelMetadata& settings) {
  return OrDefault(settings.image_generation_background(), "auto");
}
std::string_view ImageGenerationOutputFormat(const models::v1::OpenAIModelMetadata& settings) {
  return OrDefault(settings.image_generation_output_format(), "png");
}

}  // namespace rules::pricing
