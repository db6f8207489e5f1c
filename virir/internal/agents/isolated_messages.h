#pragma once

// The earlier messages of a turn that keeps its own history instead of the step messages.

#include <vector>

#include "virir/internal/entities/conversation.h"

namespace agents {

// Appends the prompt as a user message when it has text or any content, then the response as
// an agent message when it has text or any content; each stamped now, with its format type and
// language as they are and a deep copy of its content. Returns the list.
std::vector<entities::ChatMessage> appendIsolatedConversationMessages(
    std::vector<entities::ChatMessage> messages, const entities::LLMPrompt* prompt,
    const entities::LLMResponse* response);

}  // namespace agents
