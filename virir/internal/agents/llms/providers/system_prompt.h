#pragma once

// The system prompt of a conversation for the clients that send it as plain text.

#include <string>
#include <string_view>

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

// The prompt's own system text when it has one, names no document or `documents` is null;
// otherwise the content of its system prompt document. A failed fetch is logged as
// `failure_log` followed by the error and gives no system prompt.
std::string storedSystemPrompt(const base::Context& ctx, const entities::LLMPrompt& prompt,
                               zeru::DocumentsService* documents, std::string_view failure_log);

}  // namespace providers
