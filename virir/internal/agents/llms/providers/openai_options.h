#pragma once

// The OpenAI request's optional abilities: the hosted image-generation tool with its checked
// options, and the reasoning object with the effort normalised per model.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "virir/internal/entities/model.h"

namespace providers {

// The image options after defaults and checks.
struct openAIImageOptions {
  std::string quality;        // as given, "auto" when empty
  std::string size;           // as given, "auto" when empty
  std::string background;     // "auto", "transparent" or "opaque"
  std::string output_format;  // "png", "jpeg" or "webp"
};

// The metadata's image settings trimmed, with defaults; fails with "unsupported OpenAI image
// background %q", "unsupported OpenAI image output format %q" or "transparent OpenAI image
// backgrounds require png or webp output format".
base::Result<openAIImageOptions> openAIImageGenerationOptions(
    const entities::OpenAIModelMetadata& metadata);

// {"type": "image_generation", "action": "auto", the four options, "partial_images": 0, and
// "model" when the trimmed image model setting is not empty}, or the options' error.
base::Result<nlohmann::json> openAIImageGenerationTool(
    const entities::OpenAIModelMetadata& metadata);

// The effort to send for `model` ("minimal" on gpt-5.2 to gpt-5.6 becomes "low", "xhigh" on
// gpt-5.1 becomes "high", gpt-5.1-codex-mini takes only "high" or "medium"); empty when the
// effort is not one of "none", "minimal", "low", "medium", "high", "xhigh", "max" (compared
// lower-cased and trimmed).
std::string normalizeOpenAIReasoningEffort(std::string_view model, std::string_view effort);

// Whether the model keeps reasoning across all turns (the gpt-5.6 family).
bool supportsOpenAIAllTurnsReasoning(std::string_view model);

// {"effort"} and, unless the effort is "none", "summary": "auto" and for models that support it
// "context": "all_turns"; none when the effort is not accepted.
std::optional<nlohmann::json> openAIReasoningParam(std::string_view model, std::string_view effort);

}  // namespace providers
