#include "virir/internal/agents/llms/providers/openai_request.h"

#include <fmt/format.h>

#include "base/go_format.h"
#include "base/text.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/attachment_url.h"
#include "virir/internal/agents/llms/providers/openai_options.h"
#include "virir/internal/agents/llms/providers/openai_responses.h"
#include "virir/internal/media/resolver.h"

namespace providers {
namespace {

nlohmann::json UserItem(const base::Context& ctx, const std::string& text,
                        const entities::MultimodalContent* content, media::Resolver* resolver) {
  const auto attachments = entities::MultimodalContent::ModelParts(content);
  nlohmann::json item = {{"type", "message"}, {"role", "user"}};
  if (attachments.empty()) {
    item["content"] = text;
    return item;
  }
  nlohmann::json parts = nlohmann::json::array();
  parts.push_back({{"type", "input_text"}, {"text", text}});
  for (const auto& attachment : attachments) {
    const std::string url = attachmentToOpenAIURL(ctx, *attachment, resolver);
    if (url.empty()) continue;
    if (attachment->IsPDF()) {
      if (url.starts_with("data:")) {
        std::string filename(base::TrimSpace(attachment->Filename));
        if (filename.empty()) filename = "attachment.pdf";
        parts.push_back({{"type", "input_file"}, {"filename", filename}, {"file_data", url}});
      } else {
        parts.push_back({{"type", "input_file"}, {"file_url", url}});
      }
    } else {
      parts.push_back({{"type", "input_image"}, {"image_url", url}, {"detail", "auto"}});
    }
  }
  item["content"] = std::move(parts);
  return item;
}

bool IsVerbosity(std::string_view value) {
  return value == "low" || value == "medium" || value == "high";
}

}  // namespace

std::string attachmentToOpenAIURL(const base::Context& ctx,
                                  const entities::AttachmentPart& attachment,
                                  media::Resolver* resolver) {
  const bool is_pdf = attachment.IsPDF();
  if (attachment.InlineData && !attachment.InlineData->Data.empty()) {
    const auto& data = attachment.InlineData->Data;
    return attachmentToOpenAIURL(
        std::string_view(reinterpret_cast<const char*>(data.data()), data.size()),
        {attachment.InlineData->MimeType, attachment.MimeType}, is_pdf);
  }
  if (!attachment.URL.empty()) return attachment.URL;
  if (attachment.MediaID.empty()) return {};
  const std::string shown = base::CutForError(attachment.MediaID).text;
  if (resolver == nullptr) {
    core::log::Print(fmt::format(
        "[multimodal] skipping OpenAI attachment with unresolved file_ref: {} (no resolver)",
        shown));
    return {};
  }
  auto resolved = resolver->Resolve(ctx, attachment.MediaID);
  if (!resolved) {
    core::log::Print(fmt::format("[multimodal] failed to resolve file_ref {} for OpenAI: {}", shown,
                                 resolved.error().message()));
    return {};
  }
  if (!resolved->Data || resolved->Data->empty()) return {};
  return attachmentToOpenAIURL(*resolved->Data, {resolved->MimeType, attachment.MimeType}, is_pdf);
}

nlohmann::json chatMessageToOpenAIInputItem(const base::Context& ctx,
                                            const entities::ChatMessage& message,
                                            media::Resolver* resolver) {
  return UserItem(ctx, message.Content, message.MultimodalContent.get(), resolver);
}

nlohmann::json promptToOpenAIInputItem(const base::Context& ctx, const entities::LLMPrompt& prompt,
                                       media::Resolver* resolver) {
  return UserItem(ctx, prompt.Prompt, prompt.MultimodalContent.get(), resolver);
}

base::Result<nlohmann::json> buildOpenAIRequest(const base::Context& ctx,
                                                const openAIRequestInput& in,
                                                media::Resolver* resolver,
                                                const MaterializeOutputItemFunc& materialize) {
  static const entities::OpenAIModelMetadata kNoMetadata;
  static const entities::LLMPrompt kNoPrompt;
  const entities::OpenAIModelMetadata& metadata = in.metadata ? *in.metadata : kNoMetadata;
  const entities::LLMPrompt& prompt = in.prompt ? *in.prompt : kNoPrompt;

  nlohmann::json input = nlohmann::json::array();
  if (!in.system_text.empty()) {
    input.push_back({{"type", "message"}, {"role", "developer"}, {"content", in.system_text}});
  }
  if (in.history != nullptr) {
    for (const entities::ChatMessage& message : *in.history) {
      if (message.Role == "user") {
        input.push_back(chatMessageToOpenAIInputItem(ctx, message, resolver));
        continue;
      }
      if (message.Role != "virir") continue;
      if (message.OpenAIOutputItems.empty() || message.OpenAIModel != metadata.RawModelName) {
        input.push_back({{"type", "message"}, {"role", "assistant"}, {"content", message.Content}});
        continue;
      }
      for (const std::string& kept : message.OpenAIOutputItems) {
        base::Result<std::string> item =
            materialize ? materialize(kept) : base::Result<std::string>(kept);
        if (!item) return base::Wrap(item, "materialize OpenAI response output item");
        auto value = decodeOpenAIEventJSON(*item);
        if (!value) {
          return base::Fail(
              "materialize OpenAI response output item: invalid OpenAI response output item");
        }
        input.push_back(std::move(*value));
      }
    }
  }
  input.push_back(promptToOpenAIInputItem(ctx, prompt, resolver));

  nlohmann::json request = nlohmann::json::object();
  request["model"] = metadata.RawModelName;
  request["store"] = false;
  request["input"] = std::move(input);
  if (auto reasoning = openAIReasoningParam(metadata.RawModelName, metadata.ReasoningEffort)) {
    request["reasoning"] = std::move(*reasoning);
  }
  if (IsVerbosity(metadata.Verbosity)) request["text"] = {{"verbosity", metadata.Verbosity}};
  nlohmann::json include = nlohmann::json::array({"reasoning.encrypted_content"});
  if (metadata.UseWebSearch) include.push_back("web_search_call.action.sources");
  request["include"] = std::move(include);
  nlohmann::json tools = nlohmann::json::array();
  if (metadata.UseWebSearch) tools.push_back({{"type", "web_search"}});
  if (metadata.UseImageGeneration) {
    auto tool = openAIImageGenerationTool(metadata);
    if (!tool) return std::unexpected(tool.error());
    tools.push_back(std::move(*tool));
  }
  if (!tools.empty()) request["tools"] = std::move(tools);
  return request;
}

}  // namespace providers
