#pragma once

// The cost estimate of a turn run on the user's own subscription (the Codex and Antigravity
// CLIs): the tokens priced at the catalogue model's prices, for the user to see what the turn
// would have cost.

#include <cstdint>

#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace providers {

// Cached tokens count at most as many as `input_tokens` and are priced as cache reads (at 0.1
// of the input price without a cached-input price); the rest of the input and the output at
// their prices, the input count selecting the tier. Finalised with the model's raw name as
// billing model (empty without a model); reasoning tokens above 0 add the informational
// "model.thinking" line. The status is "estimated" in every case.
entities::LLMCost subscriptionTurnCost(const entities::Model* model, std::int64_t cached_tokens,
                                       std::int64_t input_tokens, std::int64_t output_tokens,
                                       std::int64_t reasoning_tokens);

}  // namespace providers
