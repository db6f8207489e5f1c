#include "virir/internal/agents/llms/providers/grok.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <span>

#include "base/base64.h"
#include "base/go_format.h"
#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/anthropic_wire.h"
#include "virir/internal/agents/llms/providers/body_closer.h"
#include "virir/internal/agents/llms/providers/chat_completions_wire.h"
#include "virir/internal/agents/llms/providers/costs.h"
#include "virir/internal/agents/llms/providers/key_wire.h"
#include "virir/internal/agents/llms/providers/system_prompt.h"
#include "virir/internal/media/resolver.h"

namespace providers {
namespace {

using Json = nlohmann::json;

constexpr std::string_view kHistoryRoleUser = "user";
constexpr std::string_view kHistoryRoleVirir = "virir";
constexpr std::string_view kDefaultImageType = "image/png";

std::string FirstNonEmpty(std::initializer_list<std::string_view> candidates) {
  for (std::string_view candidate : candidates) {
    if (!candidate.empty()) return std::string(candidate);
  }
  return {};
}

Json Base64ImageBlock(std::string media_type, std::string data) {
  return Json{{"type", anthropic_wire::kBlockImage},
              {"source",
               {{"type", anthropic_wire::kSourceBase64},
                {"media_type", std::move(media_type)},
                {"data", std::move(data)}}}};
}

}  // namespace

GrokProvider::GrokProvider(std::string api_key)
    : KeyClient(std::move(api_key), key_wire::kXAIBaseURLVariable, key_wire::kXAIDefaultBaseURL) {}

std::optional<Json> grokImageBlock(const base::Context& ctx,
                                   const entities::AttachmentPart* attachment,
                                   media::Resolver* resolver) {
  if (attachment == nullptr) return std::nullopt;
  if (!attachment->URL.empty()) {
    return Json{{"type", anthropic_wire::kBlockImage},
                {"source", {{"type", anthropic_wire::kSourceURL}, {"url", attachment->URL}}}};
  }
  if (attachment->InlineData && !attachment->InlineData->Data.empty()) {
    return Base64ImageBlock(
        FirstNonEmpty({attachment->InlineData->MimeType, attachment->MimeType, kDefaultImageType}),
        base::EncodeBase64(std::span<const std::uint8_t>(attachment->InlineData->Data)));
  }
  if (attachment->MediaID.empty() || resolver == nullptr) return std::nullopt;
  base::Result<zeru::ResolvedMedia> resolved = resolver->Resolve(ctx, attachment->MediaID);
  if (!resolved) {
    const base::ValueForError media_id = base::CutForError(attachment->MediaID);
    core::log::Print(fmt::format("[multimodal] failed to resolve file_ref {}{} for Grok: {}",
                                 media_id.text, media_id.note, resolved.error().message()));
    return std::nullopt;
  }
  const std::string_view bytes =
      resolved->Data != nullptr ? std::string_view(*resolved->Data) : std::string_view();
  return Base64ImageBlock(
      FirstNonEmpty({resolved->MimeType, attachment->MimeType, kDefaultImageType}),
      base::EncodeBase64(bytes));
}

Json grokMessageContent(const base::Context& ctx, const std::string& text,
                        const entities::MultimodalContent* content, media::Resolver* resolver) {
  const std::vector<entities::Ref<entities::AttachmentPart>> images =
      entities::MultimodalContent::ImageParts(content);
  if (images.empty()) return text;
  Json blocks = Json::array();
  blocks.push_back({{"type", anthropic_wire::kBlockText}, {"text", text}});
  for (const entities::Ref<entities::AttachmentPart>& image : images) {
    if (std::optional<Json> block = grokImageBlock(ctx, image.get(), resolver)) {
      blocks.push_back(*std::move(block));
    }
  }
  return blocks;
}

Json convertMessagesToGrokFormat(const base::Context& ctx,
                                 const std::vector<entities::ChatMessage>& messages,
                                 media::Resolver* resolver) {
  Json out = Json::array();
  for (const entities::ChatMessage& message : messages) {
    if (message.Role == kHistoryRoleUser) {
      out.push_back({{"role", chat_wire::kRoleUser},
                     {"content", grokMessageContent(ctx, message.Content,
                                                    message.MultimodalContent.get(), resolver)}});
    } else if (message.Role == kHistoryRoleVirir) {
      // The agent's attachments are not sent.
      out.push_back({{"role", chat_wire::kRoleAssistant}, {"content", message.Content}});
    }
  }
  return out;
}

entities::LLMCost grokCost(const GrokUsage& usage, const entities::Model* model) {
  const std::int64_t input = usage.InputTokens;
  const std::int64_t write = usage.CacheCreationInputTokens;
  const std::int64_t read = usage.CacheReadInputTokens;
  const float write_cost = cacheCreationInputCostUSD(write, input, model, 1);
  const float read_cost = cacheReadInputCostUSD(read, input, model, 1);
  float input_cost = inputCostUSD(input, input, model);
  if (write_cost > 0 || read_cost > 0) {
    input_cost = inputCostUSD(std::max<std::int64_t>(0, input - write - read), input, model) +
                 write_cost + read_cost;
  }
  const float output_cost = outputCostUSD(usage.OutputTokens, input, model);

  entities::LLMCost cost;
  cost.InputTokens = input;
  cost.OutputTokens = usage.OutputTokens;
  cost.InputCostUSD = input_cost;
  cost.OutputCostUSD = output_cost;
  cost.TotalCostUSD = input_cost + output_cost;
  cost.CacheCreationInputTokens = write;
  cost.CacheReadInputTokens = read;
  cost.CacheCreationInputCostUSD = write_cost;
  cost.CacheReadInputCostUSD = read_cost;
  finalizeCostEstimate(&cost, model, input, model != nullptr ? model->RawModelName : "", {});
  return cost;
}

base::Result<void> GrokProvider::HandleGrokRequest(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    media::Resolver* resolver) {
  if (conversation.Prompt == nullptr || conversation.Model == nullptr ||
      conversation.Model->GrokMetadata == nullptr) {
    return base::Fail("Grok request needs a prompt and Grok model settings");
  }
  const entities::LLMPrompt& prompt = *conversation.Prompt;
  const entities::GrokModelMetadata& metadata = *conversation.Model->GrokMetadata;
  Json history = convertMessagesToGrokFormat(ctx, messages, resolver);
  history.push_back({{"role", chat_wire::kRoleUser},
                     {"content", grokMessageContent(ctx, prompt.Prompt,
                                                    prompt.MultimodalContent.get(), resolver)}});
  Json body = {{"model", metadata.RawModelName},
               {"max_tokens", kGrokMaxTokens},
               {"messages", std::move(history)}};
  if (std::string system = conversationSystemPrompt(ctx, prompt, documents); !system.empty()) {
    body["system"] = std::move(system);
  }
  if (!metadata.ReasoningEffort.empty()) body["reasoning_effort"] = metadata.ReasoningEffort;

  const base::Context limited = ctx.WithTimeout(kGrokTurnTimeout);
  auto answer = sendKeyProviderRequest(
      limited, "POST", base_url() + std::string(key_wire::kXAIMessagesPath), authHeaders(),
      body.dump(-1, ' ', false, Json::error_handler_t::replace));
  if (!answer) return std::unexpected(answer.error());
  const bodyCloser closer(**answer);
  if ((*answer)->head().status != 200) return std::unexpected(keyProviderHTTPError(**answer));
  base::Result<std::string> reply = readKeyProviderReply(**answer);
  if (!reply) return std::unexpected(reply.error());
  GrokResponse response;
  if (base::Result<void> parsed = parseKeyProviderReply(*reply, response); !parsed) {
    return std::unexpected(parsed.error());
  }
  if (response.Content.empty()) return base::Fail("empty response from Grok");

  auto result = std::make_shared<entities::LLMResponse>();
  const auto text = std::ranges::find(response.Content, std::string(anthropic_wire::kBlockText),
                                      &GrokContentBlock::Type);
  if (text != response.Content.end()) result->Response = text->Text;
  conversation.Response = std::move(result);
  conversation.Cost = std::make_shared<entities::LLMCost>(
      grokCost(response.Usage, conversation.Model->Model.get()));
  return {};
}

base::Result<std::vector<GrokModel>> GrokProvider::GetModels(const base::Context& ctx) const {
  return listKeyProviderModels<GrokModel>(ctx, base_url() + std::string(key_wire::kXAIModelsPath),
                                          authHeaders());
}

}  // namespace providers
