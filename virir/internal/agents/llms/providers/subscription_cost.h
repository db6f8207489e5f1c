#pragma once

// The cost estimate of one turn of a coding CLI on the user's own subscription (Codex,
// Antigravity): the turn's tokens priced at the catalogue model's API prices, for the user's
// information only.

#include <cstdint>

#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace providers {

// The estimate of a turn that read `input_tokens` prompt tokens (`cached_input_tokens` of them
// from the prompt cache; more than the input count is cut to it) and wrote `output_tokens`
// (`reasoning_tokens` of them reasoning). Uncached input at the input rate, cached input at the
// cached-input rate (else a tenth of the input rate), output at the output rate; token line
// items as finalisation writes them, then an informational "model.thinking" line when there was
// reasoning. The status is always "estimated". `model` may be null (all costs 0).
entities::LLMCost subscriptionTurnCost(const entities::Model* model,
                                       std::int64_t cached_input_tokens, std::int64_t input_tokens,
                                       std::int64_t output_tokens, std::int64_t reasoning_tokens);

}  // namespace providers
