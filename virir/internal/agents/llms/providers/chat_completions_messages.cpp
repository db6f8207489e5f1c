#include "virir/internal/agents/llms/providers/chat_completions_messages.h"

#include "virir/internal/agents/llms/providers/chat_completions_wire.h"

namespace providers {
namespace {

constexpr std::string_view kHistoryRoleUser = "user";
constexpr std::string_view kHistoryRoleVirir = "virir";

}  // namespace

nlohmann::json chatCompletionsMessages(std::string_view system,
                                       const std::vector<entities::ChatMessage>& messages,
                                       const entities::LLMPrompt& prompt,
                                       const chatUserContent& user_content) {
  nlohmann::json out = nlohmann::json::array();
  if (!system.empty()) out.push_back({{"role", chat_wire::kRoleSystem}, {"content", system}});
  for (const entities::ChatMessage& message : messages) {
    if (message.Role == kHistoryRoleUser) {
      out.push_back({{"role", chat_wire::kRoleUser},
                     {"content", user_content(message.Content, message.MultimodalContent.get())}});
    } else if (message.Role == kHistoryRoleVirir) {
      out.push_back({{"role", chat_wire::kRoleAssistant}, {"content", message.Content}});
    }
  }
  out.push_back({{"role", chat_wire::kRoleUser},
                 {"content", user_content(prompt.Prompt, prompt.MultimodalContent.get())}});
  return out;
}

nlohmann::json plainChatMessages(std::string_view system,
                                 const std::vector<entities::ChatMessage>& messages,
                                 const entities::LLMPrompt& prompt) {
  return chatCompletionsMessages(
      system, messages, prompt,
      [](const std::string& text, const entities::MultimodalContent*) { return text; });
}

}  // namespace providers
