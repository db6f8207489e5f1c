#include "virir/internal/agents/llms/providers/groq.h"

#include <memory>

#include <nlohmann/json.hpp>

#include "virir/core/log/standard.h"
#include "virir/internal/agents/llms/providers/body_closer.h"
#include "virir/internal/agents/llms/providers/chat_completions_messages.h"
#include "virir/internal/agents/llms/providers/chat_completions_wire.h"
#include "virir/internal/agents/llms/providers/key_wire.h"
#include "virir/internal/agents/llms/providers/system_prompt.h"

namespace providers {

GroqProvider::GroqProvider(std::string api_key)
    : KeyClient(std::move(api_key), key_wire::kGroqBaseURLVariable, key_wire::kGroqDefaultBaseURL) {
}

base::Result<void> GroqProvider::HandleGroqRequest(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    entities::LLMConversation& conversation, zeru::DocumentsService* documents) {
  if (conversation.Prompt == nullptr || conversation.Model == nullptr ||
      conversation.Model->GroqMetadata == nullptr) {
    return base::Fail("Groq request needs a prompt and Groq model settings");
  }
  const entities::LLMPrompt& prompt = *conversation.Prompt;
  const entities::GroqModelMetadata& metadata = *conversation.Model->GroqMetadata;

  nlohmann::json body = {
      {"stop", nullptr},
      {"model", metadata.RawModelName},
      {"messages",
       plainChatMessages(conversationSystemPrompt(ctx, prompt, documents), messages, prompt)},
      {"temperature", float32ForJSON(metadata.Temperature)},
      {"max_completion_tokens", kGroqMaxCompletionTokens},
      {"top_p", 1},
      {"stream", false},
  };
  if (!metadata.ReasoningEffort.empty()) body["reasoning_effort"] = metadata.ReasoningEffort;

  base::Result<GroqChatCompletionResponse> response =
      complete(ctx, body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (!response) return std::unexpected(response.error());
  if (response->Choices.empty()) {
    core::log::Print("empty response from Groq");
    return base::Fail("empty response from Groq");
  }
  auto result = std::make_shared<entities::LLMResponse>();
  result->Response = response->Choices.front().Message.Content;
  result->Thinking = response->Choices.front().Message.Reasoning;
  conversation.Response = std::move(result);
  conversation.Cost = std::make_shared<entities::LLMCost>(
      chatCompletionsCost(response->Usage, conversation.Model->Model.get()));
  return {};
}

base::Result<GroqChatCompletionResponse> GroqProvider::complete(const base::Context& ctx,
                                                                const std::string& body) const {
  // Each failure is logged as it is returned.
  const auto failed = [](base::Error error) {
    core::log::Print(error.message());
    return std::unexpected(std::move(error));
  };
  const base::Context limited = ctx.WithTimeout(kGroqTurnTimeout);
  auto answer = sendKeyProviderRequest(
      limited, "POST", base_url() + std::string(key_wire::kGroqChatPath), authHeaders(), body);
  if (!answer) return failed(answer.error());
  const bodyCloser closer(**answer);
  if (const int status = (*answer)->head().status; status != 200) {
    core::log::Print("HTTP error: " + std::to_string(status));
    return std::unexpected(keyProviderHTTPError(**answer));
  }
  base::Result<std::string> reply = readKeyProviderReply(**answer);
  if (!reply) return failed(reply.error());
  GroqChatCompletionResponse response;
  if (base::Result<void> parsed = parseKeyProviderReply(*reply, response); !parsed) {
    return failed(parsed.error());
  }
  return response;
}

base::Result<std::vector<GroqModel>> GroqProvider::GetModels(const base::Context& ctx) const {
  return listKeyProviderModels<GroqModel>(ctx, base_url() + std::string(key_wire::kGroqModelsPath),
                                          authHeaders());
}

}  // namespace providers
