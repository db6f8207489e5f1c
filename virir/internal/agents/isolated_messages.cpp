#include "virir/internal/agents/isolated_messages.h"

#include <utility>

namespace agents {

namespace {

bool HasContent(const entities::Ref<entities::MultimodalContent>& content) {
  return content && !content->Parts.empty();
}

}  // namespace

std::vector<entities::ChatMessage> appendIsolatedConversationMessages(
    std::vector<entities::ChatMessage> messages, const entities::LLMPrompt* prompt,
    const entities::LLMResponse* response) {
  if (prompt && (!prompt->Prompt.empty() || HasContent(prompt->MultimodalContent))) {
    messages.push_back(entities::ChatMessage{
        .Role = "user",
        .CreatedAt = entities::Time::Now(),
        .Content = prompt->Prompt,
        .FormatType = prompt->FormatType,
        .Language = prompt->Language,
        .MultimodalContent = entities::MultimodalContent::Clone(prompt->MultimodalContent.get()),
        .OpenAIOutputItems = {},
        .OpenAIModel = {},
    });
  }
  if (response && (!response->Response.empty() || HasContent(response->MultimodalContent))) {
    messages.push_back(entities::ChatMessage{
        .Role = "virir",
        .CreatedAt = entities::Time::Now(),
        .Content = response->Response,
        .FormatType = response->FormatType,
        .Language = response->Language,
        .MultimodalContent = entities::MultimodalContent::Clone(response->MultimodalContent.get()),
        .OpenAIOutputItems = {},
        .OpenAIModel = {},
    });
  }
  return messages;
}

}  // namespace agents
