#pragma once

// The system prompt of a conversation for the clients that send it as plain text.

#include <string>

#include "base/context.h"
#include "virir/internal/entities/conversation.h"

namespace zeru {
class DocumentsService;
}

namespace providers {

// The prompt's own system text when it has one; otherwise the content of its system prompt
// document through `documents` (may be null). A failed fetch is logged as "Failed to get system
// prompt: %v" and gives no system prompt.
std::string conversationSystemPrompt(const base::Context& ctx, const entities::LLMPrompt& prompt,
                                     zeru::DocumentsService* documents);

}  // namespace providers
