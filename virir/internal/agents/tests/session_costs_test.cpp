#include "virir/internal/agents/session_costs.h"

#include <gtest/gtest.h>

#include <memory>

namespace agents {
namespace {

entities::LLMConversation Conversation(std::int64_t input, std::int64_t output, float usd) {
  entities::LLMConversation conversation;
  conversation.Cost = std::make_shared<entities::LLMCost>();
  conversation.Cost->InputTokens = input;
  conversation.Cost->OutputTokens = output;
  conversation.Cost->TotalCostUSD = usd;
  return conversation;
}

TEST(SessionCostsTest, AddsConversationsAndIgnoresOnesWithoutCost) {
  SessionCosts costs;
  ASSERT_TRUE(costs.Add(Conversation(100, 20, 0.5f)));
  ASSERT_TRUE(costs.Add(entities::LLMConversation()));
  ASSERT_TRUE(costs.Add(Conversation(1, 2, 0.25f)));
  const SessionCosts::Totals totals = costs.Get();
  EXPECT_EQ(totals.input_tokens, 101);
  EXPECT_EQ(totals.output_tokens, 22);
  EXPECT_FLOAT_EQ(totals.total_cost_usd, 0.75f);
  costs.Reset();
  EXPECT_EQ(costs.Get().input_tokens, 0);
}

TEST(SessionCostsTest, TheSessionsInputAndOutputTokensMayReachTheCapButNotPassIt) {
  SessionCosts costs;
  // Summed over conversations and over input and output.
  ASSERT_TRUE(costs.Add(Conversation(500'000'000, 0, 0)));
  auto at_cap = costs.Add(Conversation(200'000'000, 50'000'000, 0));
  EXPECT_TRUE(at_cap) << at_cap.error().message();

  auto over = costs.Add(Conversation(0, 1, 0));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message(), "Exceeded max allowed token count: 750000001");
  EXPECT_EQ(costs.Get().output_tokens, 50'000'001);  // kept even so
}

}  // namespace
}  // namespace agents
