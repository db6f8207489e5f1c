#include "virir/internal/agents/session_costs.h"

#include <cstdint>
#include <string>

namespace agents {
namespace {

// Adds without overflowing: the counts come from the providers' answers.
std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? INT64_MAX : INT64_MIN;
}

}  // namespace

base::Result<void> SessionCosts::Add(const entities::LLMConversation& conversation) {
  if (!conversation.Cost) return {};
  const entities::LLMCost& cost = *conversation.Cost;
  std::int64_t used = 0;
  {
    std::lock_guard lock(mutex_);
    totals_.input_tokens = SaturatingAdd(totals_.input_tokens, cost.InputTokens);
    totals_.output_tokens = SaturatingAdd(totals_.output_tokens, cost.OutputTokens);
    totals_.total_cost_usd += cost.TotalCostUSD;
    used = SaturatingAdd(totals_.input_tokens, totals_.output_tokens);
  }
  if (used > kMaxSessionTokens) {
    return base::Fail("Exceeded max allowed token count: " + std::to_string(used));
  }
  return {};
}

SessionCosts::Totals SessionCosts::Get() const {
  std::lock_guard lock(mutex_);
  return totals_;
}

void SessionCosts::Reset() {
  std::lock_guard lock(mutex_);
  totals_ = {};
}

}  // namespace agents
