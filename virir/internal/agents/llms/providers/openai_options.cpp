#include "virir/internal/agents/llms/providers/openai_options.h"

#include <array>

#include <fmt/format.h>

#include "base/go_format.h"
#include "base/text.h"

namespace providers {
namespace {

constexpr std::array<std::string_view, 7> kReasoningEfforts = {"none", "minimal", "low", "medium",
                                                               "high", "xhigh",   "max"};

constexpr std::array<std::string_view, 5> kMinimalAsLowModels = {"gpt-5.2", "gpt-5.3", "gpt-5.4",
                                                                 "gpt-5.5", "gpt-5.6"};

std::string Lower(std::string_view text) { return base::AsciiLower(base::TrimSpace(text)); }

// The model name lower-cased and trimmed, only the part after the last "/".
std::string BareModelName(std::string_view model) {
  std::string name = Lower(model);
  if (const auto slash = name.rfind('/'); slash != std::string::npos) name.erase(0, slash + 1);
  return name;
}

std::string OrDefault(std::string_view value, std::string_view fallback) {
  const std::string_view trimmed = base::TrimSpace(value);
  return std::string(trimmed.empty() ? fallback : trimmed);
}

}  // namespace

base::Result<openAIImageOptions> openAIImageGenerationOptions(
    const entities::OpenAIModelMetadata& metadata) {
  openAIImageOptions options{
      .quality = OrDefault(metadata.ImageGenerationQuality, "auto"),
      .size = OrDefault(metadata.ImageGenerationSize, "auto"),
      .background = OrDefault(metadata.ImageGenerationBackground, "auto"),
      .output_format = OrDefault(metadata.ImageGenerationOutputFormat, "png"),
  };
  if (options.background != "auto" && options.background != "transparent" &&
      options.background != "opaque") {
    return base::Fail("unsupported OpenAI image background " +
                      base::QuoteForError(options.background));
  }
  if (options.output_format != "png" && options.output_format != "jpeg" &&
      options.output_format != "webp") {
    return base::Fail("unsupported OpenAI image output format " +
                      base::QuoteForError(options.output_format));
  }
  if (options.background == "transparent" && options.output_format == "jpeg") {
    return base::Fail("transparent OpenAI image backgrounds require png or webp output format");
  }
  return options;
}

base::Result<nlohmann::json> openAIImageGenerationTool(
    const entities::OpenAIModelMetadata& metadata) {
  auto options = openAIImageGenerationOptions(metadata);
  if (!options) return std::unexpected(options.error());
  nlohmann::json tool = {
      {"type", "image_generation"},
      {"action", "auto"},
      {"quality", options->quality},
      {"size", options->size},
      {"background", options->background},
      {"output_format", options->output_format},
      {"partial_images", 0},
  };
  const std::string_view model = base::TrimSpace(metadata.ImageGenerationModel);
  if (!model.empty()) tool["model"] = std::string(model);
  return tool;
}

std::string normalizeOpenAIReasoningEffort(std::string_view model, std::string_view effort) {
  std::string normalized = Lower(effort);
  bool accepted = false;
  for (const std::string_view known : kReasoningEfforts) accepted = accepted || normalized == known;
  if (!accepted) return {};
  const std::string name = BareModelName(model);
  if (normalized == "minimal") {
    for (const std::string_view prefix : kMinimalAsLowModels) {
      if (name.starts_with(prefix)) return "low";
    }
  }
  if (normalized == "xhigh" && name == "gpt-5.1") return "high";
  if (name == "gpt-5.1-codex-mini") {
    return normalized == "high" || normalized == "xhigh" ? "high" : "medium";
  }
  return normalized;
}

bool supportsOpenAIAllTurnsReasoning(std::string_view model) {
  return BareModelName(model).starts_with("gpt-5.6");
}

std::optional<nlohmann::json> openAIReasoningParam(std::string_view model,
                                                   std::string_view effort) {
  const std::string normalized = normalizeOpenAIReasoningEffort(model, effort);
  if (normalized.empty()) return std::nullopt;
  nlohmann::json reasoning = {{"effort", normalized}};
  if (normalized != "none") {
    reasoning["summary"] = "auto";
    if (supportsOpenAIAllTurnsReasoning(model)) reasoning["context"] = "all_turns";
  }
  return reasoning;
}

}  // namespace providers
