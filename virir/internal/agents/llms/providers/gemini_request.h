#pragma once

// What both Gemini routes (the Gemini API and Cloud Code) share to build a turn and account
// for it: the system prompt, the generation settings they have in common, and the cost.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "virir/internal/agents/llms/providers/costs.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace zeru {
class DocumentsService;
}

namespace providers {

// The prompt's system text, else its stored document's content through `documents` (may be
// null). A document that cannot be read is logged as "<tag> failed to get system prompt:
// conversation_id=%s document_id=%s err=%v" and gives no system prompt.
std::string geminiSystemPrompt(const base::Context& ctx, const entities::LLMConversation& turn,
                               zeru::DocumentsService* documents, std::string_view log_tag);

// A catalogue model whose response modalities hold exactly "IMAGE".
bool isGeminiImageGenerationModel(const entities::Model* model);

// A settings number as JSON, written with its shortest single-precision digits (0.7, not
// 0.699999988079071); null for NaN and the infinities.
nlohmann::json geminiNumber(float value);

// {"includeThoughts": true, "thinkingLevel": <level in upper case>}.
nlohmann::json geminiThinkingConfig(std::string_view level);

// The cost of a turn at the catalogue model's prices: cached tokens (of `input`) read at the
// cached-input price (or a quarter of the input price), the rest at the input price, `output`
// at the output price; finalised with the model's raw name as billing model and `usages`.
entities::LLMCost geminiTurnCost(std::int64_t input, std::int64_t output, std::int64_t cached,
                                 const entities::Model* model,
                                 const std::vector<meteredUsage>& usages);

}  // namespace providers
