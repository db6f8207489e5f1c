#include "virir/internal/agents/llms/providers/anthropic_request.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/go_format.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/anthropic_wire.h"
#include "virir/internal/media/resolver.h"

namespace providers {
namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kHistoryRoleUser = "user";
constexpr std::string_view kHistoryRoleVirir = "virir";
constexpr std::string_view kPDFMediaType = "application/pdf";
constexpr std::string_view kImageMediaType = "image/png";

std::string FirstNonEmpty(std::initializer_list<std::string_view> candidates) {
  for (std::string_view candidate : candidates) {
    if (!candidate.empty()) return std::string(candidate);
  }
  return {};
}

anthropicContentBlock TextBlock(std::string text) {
  anthropicContentBlock block;
  block.type = std::string(anthropic_wire::kBlockText);
  block.text = std::move(text);
  return block;
}

anthropicSource Base64Source(std::string media_type, std::string data) {
  anthropicSource source;
  source.type = std::string(anthropic_wire::kSourceBase64);
  source.media_type = std::move(media_type);
  source.data = std::move(data);
  return source;
}

anthropicCacheControl Ephemeral() {
  return anthropicCacheControl{std::string(anthropic_wire::kCacheEphemeral)};
}

Json SourceJson(const anthropicSource& source) {
  Json out = Json::object();
  out["type"] = source.type;
  if (source.type == anthropic_wire::kSourceURL) {
    out["url"] = source.url;
  } else {
    out["media_type"] = source.media_type;
    out["data"] = source.data;
  }
  return out;
}

Json BlockJson(const anthropicContentBlock& block) {
  Json out = Json::object();
  out["type"] = block.type;
  if (block.text) out["text"] = *block.text;
  if (!block.thinking.empty()) out["thinking"] = block.thinking;
  if (block.source) out["source"] = SourceJson(*block.source);
  if (block.cache_control && !block.cache_control->type.empty()) {
    out["cache_control"] = Json{{"type", block.cache_control->type}};
  }
  return out;
}

Json BlocksJson(const std::vector<anthropicContentBlock>& blocks) {
  Json out = Json::array();
  for (const anthropicContentBlock& block : blocks) out.push_back(BlockJson(block));
  return out;
}

// Marks the last "text" block of `blocks`; false when there is none.
bool MarkLastText(std::vector<anthropicContentBlock>& blocks) {
  for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
    if (it->type == anthropic_wire::kBlockText) {
      it->cache_control = Ephemeral();
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<anthropicContentBlock> attachmentToAnthropicBlock(
    const base::Context& ctx, const entities::AttachmentPart* attachment,
    media::Resolver* resolver) {
  if (attachment == nullptr) return std::nullopt;
  const bool pdf = attachment->IsPDF();
  anthropicContentBlock block;
  block.type = std::string(pdf ? anthropic_wire::kBlockDocument : anthropic_wire::kBlockImage);
  const std::string_view fallback = pdf ? kPDFMediaType : kImageMediaType;

  if (attachment->InlineData && !attachment->InlineData->Data.empty()) {
    block.source = Base64Source(
        FirstNonEmpty({attachment->InlineData->MimeType, attachment->MimeType, fallback}),
        base::EncodeBase64(std::span<const std::uint8_t>(attachment->InlineData->Data)));
    return block;
  }
  if (!attachment->URL.empty()) {
    anthropicSource source;
    source.type = std::string(anthropic_wire::kSourceURL);
    source.url = attachment->URL;
    block.source = std::move(source);
    return block;
  }
  if (attachment->MediaID.empty()) return std::nullopt;
  const base::ValueForError media_id = base::CutForError(attachment->MediaID);
  if (resolver == nullptr) {
    core::log::Print(
        fmt::format("[multimodal] skipping Anthropic {} with unresolved file_ref: {}{} "
                    "(no resolver)",
                    block.type, media_id.text, media_id.note));
    return std::nullopt;
  }
  base::Result<zeru::ResolvedMedia> resolved = resolver->Resolve(ctx, attachment->MediaID);
  if (!resolved) {
    core::log::Print(fmt::format("[multimodal] failed to resolve file_ref {}{} for Anthropic: {}",
                                 media_id.text, media_id.note, resolved.error().message()));
    return std::nullopt;
  }
  const std::string_view bytes =
      resolved->Data != nullptr ? std::string_view(*resolved->Data) : std::string_view();
  block.source =
      Base64Source(pdf ? std::string(kPDFMediaType)
                       : FirstNonEmpty({resolved->MimeType, attachment->MimeType, fallback}),
                   base::EncodeBase64(bytes));
  return block;
}

std::vector<anthropicContentBlock> chatMessageToAnthropicBlocks(
    const base::Context& ctx, const std::string& text, const entities::MultimodalContent* content,
    media::Resolver* resolver) {
  std::vector<anthropicContentBlock> blocks;
  blocks.push_back(TextBlock(text));
  for (const entities::Ref<entities::AttachmentPart>& attachment :
       entities::MultimodalContent::ModelParts(content)) {
    if (std::optional<anthropicContentBlock> block =
            attachmentToAnthropicBlock(ctx, attachment.get(), resolver)) {
      blocks.push_back(*std::move(block));
    }
  }
  return blocks;
}

std::vector<anthropicMessage> convertMessagesToAnthropic(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    media::Resolver* resolver) {
  std::vector<anthropicMessage> out;
  out.reserve(messages.size());
  for (const entities::ChatMessage& message : messages) {
    std::string_view role;
    if (message.Role == kHistoryRoleUser) {
      role = anthropic_wire::kRoleUser;
    } else if (message.Role == kHistoryRoleVirir) {
      role = anthropic_wire::kRoleAssistant;
    } else {
      continue;
    }
    out.push_back(anthropicMessage{
        .role = std::string(role),
        .content = chatMessageToAnthropicBlocks(ctx, message.Content,
                                                message.MultimodalContent.get(), resolver),
    });
  }
  return out;
}

anthropicRequest buildAnthropicRequest(const base::Context& ctx,
                                       const std::vector<entities::ChatMessage>& messages,
                                       const entities::LLMPrompt& prompt,
                                       const entities::AnthropicModelMetadata& metadata,
                                       std::string_view system_text, media::Resolver* resolver) {
  const bool caching = !prompt.DisablePromptCache && messages.size() >= kAnthropicCacheMinMessages;

  anthropicRequest request;
  request.model = metadata.RawModelName;
  request.messages = convertMessagesToAnthropic(ctx, messages, resolver);
  // The last history message carries the mark only when it was sent at all.
  if (caching && !request.messages.empty() &&
      (messages.back().Role == kHistoryRoleUser || messages.back().Role == kHistoryRoleVirir)) {
    MarkLastText(request.messages.back().content);
  }
  request.messages.push_back(anthropicMessage{
      .role = std::string(anthropic_wire::kRoleUser),
      .content = chatMessageToAnthropicBlocks(ctx, prompt.Prompt, prompt.MultimodalContent.get(),
                                              resolver),
  });

  if (!system_text.empty()) {
    anthropicContentBlock system = TextBlock(std::string(system_text));
    if (caching && system_text.size() > kAnthropicSystemCacheMinBytes) {
      system.cache_control = Ephemeral();
    }
    request.system.push_back(std::move(system));
  }

  request.max_tokens = kAnthropicDefaultMaxTokens;
  if (!metadata.ReasoningEffort.empty()) {
    request.thinking =
        anthropicThinking{.type = std::string(anthropic_wire::kThinkingAdaptive),
                          .display = std::string(anthropic_wire::kThinkingDisplaySummarized)};
    request.output_config["effort"] = metadata.ReasoningEffort;
    request.max_tokens = kAnthropicEffortMaxTokens;
  } else if (metadata.ThinkingBudgetTokens > 0) {
    const std::int64_t budget = metadata.ThinkingBudgetTokens;
    request.thinking = anthropicThinking{.type = std::string(anthropic_wire::kThinkingEnabled),
                                         .display = {},
                                         .budget_tokens = budget};
    request.max_tokens =
        std::max(kAnthropicDefaultMaxTokens, budget + kAnthropicThinkingAnswerTokens);
  }
  return request;
}

std::string encodeAnthropicRequest(const anthropicRequest& request) {
  Json body = Json::object();
  body["model"] = request.model;
  Json messages = Json::array();
  for (const anthropicMessage& message : request.messages) {
    Json item = Json::object();
    item["role"] = message.role;
    item["content"] = BlocksJson(message.content);
    messages.push_back(std::move(item));
  }
  body["messages"] = std::move(messages);
  if (!request.system.empty()) body["system"] = BlocksJson(request.system);
  body["max_tokens"] = request.max_tokens;
  if (request.thinking) {
    Json thinking = Json::object();
    thinking["type"] = request.thinking->type;
    if (!request.thinking->display.empty()) thinking["display"] = request.thinking->display;
    if (request.thinking->budget_tokens != 0) {
      thinking["budget_tokens"] = request.thinking->budget_tokens;
    }
    body["thinking"] = std::move(thinking);
  }
  if (!request.output_config.empty()) {
    Json config = Json::object();
    for (const auto& [key, value] : request.output_config) config[key] = value;
    body["output_config"] = std::move(config);
  }
  body["stream"] = request.stream;
  return body.dump(-1, ' ', /*ensure_ascii=*/false, Json::error_handler_t::replace);
}

}  // namespace providers
