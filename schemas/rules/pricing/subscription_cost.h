#pragma once

#include <cstdint>
#include <string_view>

#include "llm/v1/llm_types.pb.h"
#include "models/v1/models_types.pb.h"
#include "schemas/rules/pricing/llm_cost.h"

namespace rules::pricing {

// The extra line items of the coding CLIs used as model back-ends.
inline constexpr std::string_view kThinkingSku = "model.thinking";
inline constexpr std::string_view kClaudeCodeThinkingDescription =
    "Thinking tokens (included in output)";
inline constexpr std::string_view kCliReasoningDescription =
    "Reasoning tokens (included in output)";
inline constexpr std::string_view kClaudeCodeListTotalSku = "claude_code.list_total";
inline constexpr std::string_view kClaudeCodeListTotalDescription =
    "Claude Code list-price total (not billed under a subscription)";

// Fallback factors of the subscription back-ends, relative to the input price.
inline constexpr double kFiveMinuteCacheWriteFactor = 1.25;
inline constexpr double kOneHourCacheWriteFactor = 2.0;
inline constexpr double kCacheReadFactor = 0.1;

// Appends the informational "model.thinking" item (no cost of its own, since the tokens are
// already among the output tokens) when `tokens` is above 0.
void AddThinkingItem(llm::v1::LLMCost& cost, std::string_view description, int64_t tokens,
                     std::string_view billing_model);

// What a Claude Code turn reports. Negative counts read as 0.
struct ClaudeCodeUsage {
  int64_t uncached_input = 0;
  int64_t output = 0;
  int64_t cache_read = 0;
  int64_t cache_write = 0;
  int64_t one_hour_cache_write = 0;  // the part of `cache_write` that uses the one-hour cache
  int64_t thinking = 0;
  double list_total_usd = 0;  // the CLI's own list-price total for the turn
};

// The cost of a Claude Code turn: the token pricing with one-hour cache writes at 2 times and
// the other cache writes at 1.25 times the input price and cache reads at 0.1 times (where the
// tier has no price of its own), a thinking item, and, when the CLI reported a finite total
// above 0, that total as `total_cost_usd` with a list-total item and status estimated.
llm::v1::LLMCost ClaudeCodeCost(const models::v1::ModelPricing& pricing,
                                const ClaudeCodeUsage& usage, std::string_view billing_model);

// What a Codex or Antigravity turn reports. Negative counts read as 0.
struct CliSubscriptionUsage {
  int64_t input = 0;  // cached input included
  int64_t cached_input = 0;
  int64_t output = 0;
  int64_t reasoning = 0;
};

// The cost of a Codex or Antigravity turn: cached input (at most the input) at the
// cached-input price or 0.1 times the input price, the rest at the input price, a reasoning
// item, and always status estimated.
llm::v1::LLMCost CliSubscriptionCost(const models::v1::ModelPricing& pricing,
                                     const CliSubscriptionUsage& usage,
                                     std::string_view billing_model);

// The cost of a call through the user's ChatGPT subscription: the token counts, every dollar
// amount 0, no line items, status unavailable.
llm::v1::LLMCost ChatGptSubscriptionCost(const CallTokens& tokens);

}  // namespace rules::pricing
