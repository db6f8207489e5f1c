#include "virir/internal/agents/llms/providers/subscription_cost.h"

#include <gtest/gtest.h>

#include <memory>

namespace providers {
namespace {

// $1 per million input tokens, $2 per million output tokens, no cached-input price.
entities::Model PricedModel() {
  entities::ModelTokenPriceTier tier;
  tier.Modality = "text";
  tier.Input = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{1'000'000'000, 1'000'000});
  tier.Output = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{2'000'000'000, 1'000'000});
  entities::Model model;
  model.RawModelName = "gemini-3-pro";
  model.Pricing = std::make_shared<entities::ModelPricing>();
  model.Pricing->TokenTiers = {tier};
  return model;
}

TEST(SubscriptionCostTest, PricesCachedInputAndOutput) {
  const entities::Model model = PricedModel();
  const entities::LLMCost cost = subscriptionTurnCost(&model, 400, 1000, 100, 30);
  EXPECT_EQ(cost.InputTokens, 1000);
  EXPECT_EQ(cost.OutputTokens, 100);
  EXPECT_EQ(cost.CacheReadInputTokens, 400);
  EXPECT_EQ(cost.CacheCreationInputTokens, 0);
  EXPECT_FLOAT_EQ(cost.CacheReadInputCostUSD, 0.00004f);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 0.00064f);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 0.0002f);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, 0.00084f);
  EXPECT_EQ(cost.EstimateStatus, "estimated");
  ASSERT_EQ(cost.LineItems.size(), 4u);
  EXPECT_EQ(cost.LineItems[0].SKU, "model.input");
  EXPECT_EQ(cost.LineItems[0].Quantity, 600);
  EXPECT_EQ(cost.LineItems[1].SKU, "model.cached_input");
  EXPECT_EQ(cost.LineItems[2].SKU, "model.output");
  const entities::LLMCostLineItem& thinking = cost.LineItems[3];
  EXPECT_EQ(thinking.SKU, "model.thinking");
  EXPECT_EQ(thinking.Description, "Reasoning tokens (included in output)");
  EXPECT_EQ(thinking.Quantity, 30);
  EXPECT_EQ(thinking.Unit, "token");
  EXPECT_FALSE(thinking.CostNanoUSD);
  EXPECT_EQ(thinking.BillingModel, "gemini-3-pro");
}

TEST(SubscriptionCostTest, EdgeCases) {
  const entities::Model model = PricedModel();
  // More cached tokens than input tokens count as all of the input.
  const entities::LLMCost capped = subscriptionTurnCost(&model, 5000, 1000, 0, 0);
  EXPECT_EQ(capped.CacheReadInputTokens, 1000);
  EXPECT_FLOAT_EQ(capped.InputCostUSD, 0.0001f);
  EXPECT_EQ(capped.LineItems.size(), 1u);  // cached input only

  // Without a model nothing is priced, and the estimate still reads "estimated".
  const entities::LLMCost unpriced = subscriptionTurnCost(nullptr, 0, 10, 5, 2);
  EXPECT_EQ(unpriced.TotalCostUSD, 0);
  EXPECT_EQ(unpriced.EstimateStatus, "estimated");
  ASSERT_EQ(unpriced.LineItems.size(), 1u);
  EXPECT_EQ(unpriced.LineItems[0].SKU, "model.thinking");
  EXPECT_EQ(unpriced.LineItems[0].BillingModel, "");
}

}  // namespace
}  // namespace providers
