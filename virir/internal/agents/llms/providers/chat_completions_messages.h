#pragma once

// The "messages" list of a chat-completions request: the system prompt, the step's messages
// and the new turn.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "virir/internal/entities/content.h"
#include "virir/internal/entities/conversation.h"

namespace providers {

// The "content" of a user message from its text and attachments.
using chatUserContent = std::function<nlohmann::json(const std::string& text,
                                                     const entities::MultimodalContent* content)>;

// {"role": "system", "content": system} when `system` is not empty; each step message of role
// "user" as {"role": "user", "content": user_content(text, attachments)} and of role "virir" as
// {"role": "assistant", "content": text} (other roles are dropped); then the new turn as a user
// message with the prompt's text and attachments.
nlohmann::json chatCompletionsMessages(std::string_view system,
                                       const std::vector<entities::ChatMessage>& messages,
                                       const entities::LLMPrompt& prompt,
                                       const chatUserContent& user_content);

// The same with texts only: attachments are never sent.
nlohmann::json plainChatMessages(std::string_view system,
                                 const std::vector<entities::ChatMessage>& messages,
                                 const entities::LLMPrompt& prompt);

}  // namespace providers
