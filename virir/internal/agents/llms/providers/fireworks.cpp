#include "virir/internal/agents/llms/providers/fireworks.h"

#include <memory>

#include "virir/internal/agents/llms/providers/chat_completions_messages.h"
#include "virir/internal/agents/llms/providers/chat_completions_wire.h"
#include "virir/internal/agents/llms/providers/key_wire.h"
#include "virir/internal/agents/llms/providers/openai_request.h"
#include "virir/internal/agents/llms/providers/system_prompt.h"

namespace providers {

FireworksProvider::FireworksProvider(std::string api_key)
    : KeyClient(std::move(api_key), key_wire::kFireworksBaseURLVariable,
                key_wire::kFireworksDefaultBaseURL) {}

std::string fireworksModelName(std::string_view raw_model_name) {
  if (raw_model_name.starts_with(key_wire::kFireworksModelPrefix)) {
    return std::string(raw_model_name);
  }
  return std::string(key_wire::kFireworksModelPrefix) + std::string(raw_model_name);
}

nlohmann::json fireworksMessageContent(const base::Context& ctx, const std::string& text,
                                       const entities::MultimodalContent* content,
                                       media::Resolver* resolver) {
  const std::vector<entities::Ref<entities::AttachmentPart>> images =
      entities::MultimodalContent::ImageParts(content);
  if (images.empty()) return text;
  nlohmann::json parts = nlohmann::json::array();
  parts.push_back({{"type", chat_wire::kPartText}, {"text", text}});
  for (const entities::Ref<entities::AttachmentPart>& image : images) {
    if (image == nullptr) continue;
    std::string url = attachmentToOpenAIURL(ctx, *image, resolver);
    if (url.empty()) continue;
    parts.push_back({{"type", chat_wire::kPartImageURL}, {"image_url", {{"url", std::move(url)}}}});
  }
  return parts;
}

nlohmann::json convertMessagesToFireworksOpenAIFormat(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    std::string_view system, const entities::LLMPrompt& prompt, media::Resolver* resolver) {
  return chatCompletionsMessages(
      system, messages, prompt,
      [&](const std::string& text, const entities::MultimodalContent* content) {
        return fireworksMessageContent(ctx, text, content, resolver);
      });
}

base::Result<void> FireworksProvider::HandleFireworksRequest(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents,
    const DeltaCallback& on_delta, media::Resolver* resolver) {
  if (conversation.Prompt == nullptr || conversation.Model == nullptr ||
      conversation.Model->FireworksMetadata == nullptr) {
    return base::Fail("Fireworks request needs a prompt and Fireworks model settings");
  }
  const entities::LLMPrompt& prompt = *conversation.Prompt;
  // Only read: the record may be the workflow's own, shared with later turns and other readers.
  const entities::FireworksModelMetadata& metadata = *conversation.Model->FireworksMetadata;
  const float top_p = metadata.TopP == 0 ? kFireworksDefaultTopP : metadata.TopP;

  nlohmann::json body = {
      {"model", fireworksModelName(metadata.RawModelName)},
      {"messages",
       convertMessagesToFireworksOpenAIFormat(
           ctx, messages, conversationSystemPrompt(ctx, prompt, documents), prompt, resolver)},
      {"temperature", float32ForJSON(metadata.Temperature)},
      {"top_p", float32ForJSON(top_p)},
      {"stream", true},
      {"stream_options", {{"include_usage", true}}},
  };
  if (!metadata.ReasoningEffort.empty()) body["reasoning_effort"] = metadata.ReasoningEffort;

  const keyChatStream stream{.vendor = "Fireworks",
                             .stream_tag = "fireworks",
                             .framing = chatStreamFraming::kStrict,
                             .initial_buffer = kFireworksMaxLine,
                             .max_line = kFireworksMaxLine};
  base::Result<keyChatTurn<chatCompletionsUsage>> turn = streamKeyChatTurn<chatCompletionsUsage>(
      ctx, kFireworksTurnTimeout, base_url() + std::string(key_wire::kFireworksChatPath),
      authHeaders(), body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), stream,
      on_delta);
  if (!turn) return std::unexpected(turn.error());

  auto result = std::make_shared<entities::LLMResponse>();
  result->Response = std::move(turn->text.response);
  result->Thinking = std::move(turn->text.thinking);
  conversation.Response = std::move(result);
  conversation.Cost = std::make_shared<entities::LLMCost>(
      chatCompletionsCost(turn->usage, conversation.Model->Model.get()));
  return {};
}

base::Result<std::vector<api::FireworksModel>> FireworksProvider::GetModels(
    const base::Context& ctx) const {
  const api::FireworksClient client(api_key(),
                                    base_url() + std::string(key_wire::kFireworksManagementPath));
  return client.ListServerlessModels(ctx);
}

}  // namespace providers
