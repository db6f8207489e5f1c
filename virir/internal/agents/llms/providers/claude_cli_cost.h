#pragma once

// The cost record of one Claude Code turn: the tokens priced at the catalogue model's prices,
// and the CLI's own list-price figure for the turn.

#include <cstdint>

#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace providers {

// The cost of a turn: input, output, cache-write (five-minute writes at 1.25 times the input
// price and one-hour writes, `one_hour_cache_write_tokens` of `cache_write_tokens`, at 2 times
// unless the tier prices them) and cache-read tokens (0.1 times) at the prices of `model` (the
// catalogue model, may be null), finalised with the model's raw name as billing model; a
// "model.thinking" line when `thinking_tokens` is above 0; and with `list_cost_usd` above 0
// that figure as the total, in a "claude_code.list_total" line.
entities::LLMCost claudeCLICost(const entities::Model* model, std::int64_t input_tokens,
                                std::int64_t output_tokens, std::int64_t cache_read_tokens,
                                std::int64_t cache_write_tokens,
                                std::int64_t one_hour_cache_write_tokens,
                                std::int64_t thinking_tokens, double list_cost_usd);

}  // namespace providers
