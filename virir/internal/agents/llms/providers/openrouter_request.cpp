#include "virir/internal/agents/llms/providers/openrouter_request.h"

#include <cmath>

#include "base/go_format.h"
#include "base/text.h"
#include "virir/internal/agents/llms/providers/openai_request.h"
#include "virir/internal/agents/llms/providers/openrouter_wire.h"

namespace providers {
namespace {

using Json = nlohmann::ordered_json;
namespace wire = openrouter_wire;

constexpr std::string_view kDefaultPDFName = "attachment.pdf";

// The 32-bit setting widened to a double; NaN and the infinities have no JSON form.
base::Result<double> Widened(float value) {
  if (!std::isfinite(value)) {
    return base::Fail("unsupported value: " + std::string(std::isnan(value) ? "NaN"
                                                          : value > 0       ? "+Inf"
                                                                            : "-Inf"));
  }
  return static_cast<double>(value);
}

}  // namespace

Json openRouterUserMessage(const base::Context& ctx, const std::string& text,
                           const entities::MultimodalContent* content, media::Resolver* resolver) {
  const auto attachments = entities::MultimodalContent::ModelParts(content);
  Json message = {{wire::kRole, wire::kRoleUser}};
  if (attachments.empty()) {
    message[wire::kContent] = text;
    return message;
  }
  Json parts = Json::array();
  parts.push_back({{wire::kType, wire::kPartText}, {wire::kText, text}});
  for (const auto& attachment : attachments) {
    const std::string url = attachmentToOpenAIURL(ctx, *attachment, resolver);
    if (url.empty()) continue;
    if (attachment->IsPDF()) {
      std::string filename(base::TrimSpace(attachment->Filename));
      if (filename.empty()) filename = kDefaultPDFName;
      parts.push_back({{wire::kType, wire::kPartFile},
                       {wire::kFile, {{wire::kFilename, filename}, {wire::kFileData, url}}}});
    } else {
      parts.push_back({{wire::kType, wire::kPartImageURL}, {wire::kImageURL, {{wire::kURL, url}}}});
    }
  }
  message[wire::kContent] = std::move(parts);
  return message;
}

base::Result<Json> buildOpenRouterRequest(const base::Context& ctx,
                                          const openRouterRequestInput& in,
                                          media::Resolver* resolver) {
  static const entities::OpenRouterModelMetadata kNoMetadata;
  static const entities::LLMPrompt kNoPrompt;
  const entities::OpenRouterModelMetadata& metadata = in.metadata ? *in.metadata : kNoMetadata;
  const entities::LLMPrompt& prompt = in.prompt ? *in.prompt : kNoPrompt;

  Json messages = Json::array();
  if (!in.system_text.empty()) {
    messages.push_back({{wire::kRole, wire::kRoleSystem}, {wire::kContent, in.system_text}});
  }
  if (in.history != nullptr) {
    for (const entities::ChatMessage& message : *in.history) {
      if (message.Role == "user") {
        messages.push_back(
            openRouterUserMessage(ctx, message.Content, message.MultimodalContent.get(), resolver));
      } else if (message.Role == "virir") {
        messages.push_back(
            {{wire::kRole, wire::kRoleAssistant}, {wire::kContent, message.Content}});
      }
    }
  }
  messages.push_back(
      openRouterUserMessage(ctx, prompt.Prompt, prompt.MultimodalContent.get(), resolver));

  Json request = {{wire::kModel, metadata.RawModelName},
                  {wire::kMessages, std::move(messages)},
                  {wire::kStream, true}};
  if (metadata.Temperature != 0) {
    base::Result<double> temperature = Widened(metadata.Temperature);
    if (!temperature) return std::unexpected(temperature.error());
    request[wire::kTemperature] = *temperature;
  }
  if (metadata.TopP != 0) {
    base::Result<double> top_p = Widened(metadata.TopP);
    if (!top_p) return std::unexpected(top_p.error());
    request[wire::kTopP] = *top_p;
  }
  if (!metadata.ReasoningEffort.empty()) {
    request[wire::kReasoning] = {{wire::kEffort, metadata.ReasoningEffort}};
  }
  return request;
}

}  // namespace providers
