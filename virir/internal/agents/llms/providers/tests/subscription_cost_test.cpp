#include "virir/internal/agents/llms/providers/subscription_cost.h"

#include <gtest/gtest.h>

#include <memory>

namespace providers {
namespace {

entities::Ref<entities::ModelPriceRate> Rate(std::int64_t nano, std::int64_t quantity) {
  return std::make_shared<entities::ModelPriceRate>(entities::ModelPriceRate{nano, quantity});
}

// $1 per million input tokens, $4 per million output tokens, no cached-input price.
entities::Model PricedModel() {
  entities::ModelTokenPriceTier tier;
  tier.Modality = "text";
  tier.Input = Rate(1'000'000'000, 1'000'000);
  tier.Output = Rate(4'000'000'000, 1'000'000);
  entities::Model model;
  model.RawModelName = "gpt-5.5";
  model.Pricing = std::make_shared<entities::ModelPricing>();
  model.Pricing->TokenTiers = {tier};
  return model;
}

TEST(SubscriptionCostTest, PricesCachedInputAtATenthWithoutACachePrice) {
  const entities::Model model = PricedModel();
  const entities::LLMCost cost = subscriptionTurnCost(&model, 200'000, 1'000'000, 500'000, 1'000);
  EXPECT_EQ(cost.InputTokens, 1'000'000);
  EXPECT_EQ(cost.CacheReadInputTokens, 200'000);
  EXPECT_EQ(cost.CacheCreationInputTokens, 0);
  EXPECT_FLOAT_EQ(cost.CacheReadInputCostUSD, 0.02f);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 0.82f);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 2.0f);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, 2.82f);
  EXPECT_EQ(cost.EstimateStatus, "estimated");
  ASSERT_EQ(cost.LineItems.size(), 4u);
  EXPECT_EQ(cost.LineItems[0].SKU, "model.input");
  EXPECT_EQ(cost.LineItems[0].Quantity, 800'000);
  EXPECT_EQ(cost.LineItems[1].SKU, "model.cached_input");
  EXPECT_EQ(cost.LineItems[2].SKU, "model.output");
  const entities::LLMCostLineItem& thinking = cost.LineItems[3];
  EXPECT_EQ(thinking.SKU, "model.thinking");
  EXPECT_EQ(thinking.Description, "Reasoning tokens (included in output)");
  EXPECT_EQ(thinking.Quantity, 1'000);
  EXPECT_EQ(thinking.Unit, "token");
  EXPECT_FALSE(thinking.CostNanoUSD);
  EXPECT_EQ(thinking.EstimateStatus, "estimated");
  EXPECT_EQ(thinking.BillingModel, "gpt-5.5");
}

TEST(SubscriptionCostTest, CachedTokensAboveInputAreCut) {
  const entities::Model model = PricedModel();
  const entities::LLMCost cost = subscriptionTurnCost(&model, 5'000, 1'000, 0, 0);
  EXPECT_EQ(cost.CacheReadInputTokens, 1'000);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, cost.CacheReadInputCostUSD);
  ASSERT_EQ(cost.LineItems.size(), 1u);  // no uncached input, no output, no reasoning
  EXPECT_EQ(cost.LineItems[0].SKU, "model.cached_input");
}

TEST(SubscriptionCostTest, WithoutPricesTheEstimateStillSaysEstimated) {
  const entities::Model unpriced;
  for (const entities::Model* model : {static_cast<const entities::Model*>(nullptr), &unpriced}) {
    const entities::LLMCost cost = subscriptionTurnCost(model, 10, 100, 50, 0);
    EXPECT_EQ(cost.InputTokens, 100);
    EXPECT_EQ(cost.OutputTokens, 50);
    EXPECT_EQ(cost.TotalCostUSD, 0);
    EXPECT_TRUE(cost.LineItems.empty());
    EXPECT_EQ(cost.EstimateStatus, "estimated");
  }
}

}  // namespace
}  // namespace providers
