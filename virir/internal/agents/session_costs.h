#pragma once

#include <cstdint>
#include <mutex>

#include "base/error.h"
#include "virir/internal/entities/conversation.h"

namespace agents {

// The most tokens (input plus output, summed over the whole session; the input counts cache
// reads and writes, as providers report it) a session may use: a total of exactly this many is
// allowed, a total above it ends the session with a session error.
inline constexpr std::int64_t kMaxSessionTokens = 750'000'000;

// The token and cost totals of one session, behind a lock of their own (the agent's `costMu`):
// conversations finish on the session task and on the voice-input tasks.
class SessionCosts {
 public:
  struct Totals {
    std::int64_t input_tokens = 0;
    std::int64_t output_tokens = 0;
    float total_cost_usd = 0;
  };

  // Adds one finished conversation's cost (a conversation without cost data adds nothing).
  // Fails with "Exceeded max allowed token count: %d" (the session's input plus output tokens)
  // when that sum is above kMaxSessionTokens; the totals keep the conversation either way.
  base::Result<void> Add(const entities::LLMConversation& conversation);

  Totals Get() const;
  // Back to zero (the end of the final step).
  void Reset();

 private:
  mutable std::mutex mutex_;
  Totals totals_;
};

}  // namespace agents
