#include "schemas/rules/pricing/subscription_cost.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "testkit/text_proto.h"

namespace rules::pricing {
namespace {

using llm::v1::LLMCost;
using llm::v1::LLMCostLineItem;
using models::v1::ModelPricing;
using testkit::ParseTextProto;

// $1 per million input tokens and $5 per million output tokens, no cache prices.
const ModelPricing kInputOnly = ParseTextProto<ModelPricing>(R"pb(
  token_tiers {
    modality: MODEL_PRICE_MODALITY_TEXT
    input { price_nano_usd: 1000 quantity: 1 }
    output { price_nano_usd: 5000 quantity: 1 }
  }
)pb");

TEST(ClaudeCodeCostTest, PricesCacheWritesByDurationAndClampsTheOneHourPart) {
  const LLMCost cost = ClaudeCodeCost(kInputOnly,
                                      {.uncached_input = 1000,
                                       .output = 200,
                                       .cache_read = 10000,
                                       .cache_write = 1000,
                                       .one_hour_cache_write = 400},
                                      "claude-opus-4-6");
  EXPECT_EQ(cost.input_tokens(), 12000);
  // 600 five-minute writes at 1.25 × and 400 one-hour writes at 2 × $0.001 per thousand.
  EXPECT_FLOAT_EQ(cost.cache_creation_input_cost_usd(), 0.00075f + 0.0008f);
  EXPECT_FLOAT_EQ(cost.cache_read_input_cost_usd(), 0.001f);
  EXPECT_EQ(cost.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);

  const LLMCost clamped = ClaudeCodeCost(
      kInputOnly, {.cache_write = 100, .one_hour_cache_write = 500}, "claude-opus-4-6");
  EXPECT_FLOAT_EQ(clamped.cache_creation_input_cost_usd(), 0.0002f);
}

TEST(ClaudeCodeCostTest, ListTotalReplacesTheTotal) {
  const LLMCost cost = ClaudeCodeCost(
      kInputOnly,
      {.uncached_input = 1000, .output = 1000, .thinking = 300, .list_total_usd = 0.0123},
      "claude-sonnet-4-6");
  EXPECT_FLOAT_EQ(cost.total_cost_usd(), 0.0123f);
  EXPECT_FLOAT_EQ(cost.input_cost_usd() + cost.output_cost_usd(), 0.006f);
  ASSERT_EQ(cost.line_items_size(), 4);
  EXPECT_EQ(cost.line_items(0).sku(), "model.input");
  EXPECT_EQ(cost.line_items(1).sku(), "model.output");

  const LLMCostLineItem& thinking = cost.line_items(2);
  EXPECT_EQ(thinking.sku(), "model.thinking");
  EXPECT_EQ(thinking.description(), "Thinking tokens (included in output)");
  EXPECT_EQ(thinking.quantity(), 300);
  EXPECT_EQ(thinking.unit(), llm::v1::LLM_COST_UNIT_TOKEN);
  EXPECT_FALSE(thinking.has_cost_nano_usd());
  EXPECT_EQ(thinking.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
  EXPECT_EQ(thinking.billing_model(), "claude-sonnet-4-6");

  const LLMCostLineItem& total = cost.line_items(3);
  EXPECT_EQ(total.sku(), "claude_code.list_total");
  EXPECT_EQ(total.description(), "Claude Code list-price total (not billed under a subscription)");
  EXPECT_EQ(total.quantity(), 1);
  EXPECT_EQ(total.unit(), llm::v1::LLM_COST_UNIT_UNSPECIFIED);
  EXPECT_EQ(total.cost_nano_usd(), 12'300'000);
  EXPECT_EQ(total.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
  EXPECT_EQ(total.billing_model(), "claude-sonnet-4-6");
}

TEST(ClaudeCodeCostTest, ListTotalMakesAnUnpricedModelEstimated) {
  const ModelPricing none;
  const LLMCost without_total = ClaudeCodeCost(none, {.uncached_input = 10}, "m");
  EXPECT_EQ(without_total.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE);
  EXPECT_EQ(without_total.line_items_size(), 0);

  const LLMCost with_total =
      ClaudeCodeCost(none, {.uncached_input = 10, .list_total_usd = 0.5}, "m");
  EXPECT_EQ(with_total.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
  EXPECT_EQ(with_total.line_items_size(), 1);

  // A total that is not a finite positive amount is not a reported total.
  for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    const LLMCost cost = ClaudeCodeCost(none, {.list_total_usd = bad}, "m");
    EXPECT_EQ(cost.line_items_size(), 0) << bad;
    EXPECT_EQ(cost.total_cost_usd(), 0) << bad;
  }
  const LLMCost huge = ClaudeCodeCost(none, {.list_total_usd = 1e300}, "m");
  EXPECT_TRUE(std::isfinite(huge.total_cost_usd()));
  EXPECT_EQ(huge.line_items(0).cost_nano_usd(), std::numeric_limits<int64_t>::max());
}

TEST(CliSubscriptionCostTest, CachedInputIsPartOfInputAndStatusIsAlwaysEstimated) {
  const LLMCost cost = CliSubscriptionCost(
      kInputOnly, {.input = 10000, .cached_input = 8000, .output = 100, .reasoning = 40},
      "gpt-5.5");
  EXPECT_EQ(cost.input_tokens(), 10000);
  EXPECT_EQ(cost.cache_read_input_tokens(), 8000);
  EXPECT_EQ(cost.cache_creation_input_tokens(), 0);
  EXPECT_FLOAT_EQ(cost.cache_read_input_cost_usd(), 0.0008f);  // 0.1 × input price
  EXPECT_FLOAT_EQ(cost.input_cost_usd(), 0.0008f + 0.002f);
  ASSERT_EQ(cost.line_items_size(), 4);
  EXPECT_EQ(cost.line_items(0).quantity(), 2000);
  EXPECT_EQ(cost.line_items(3).sku(), "model.thinking");
  EXPECT_EQ(cost.line_items(3).description(), "Reasoning tokens (included in output)");

  const LLMCost over = CliSubscriptionCost(kInputOnly, {.input = 100, .cached_input = 500}, "m");
  EXPECT_EQ(over.cache_read_input_tokens(), 100);
  EXPECT_EQ(over.line_items_size(), 1);

  const LLMCost unpriced = CliSubscriptionCost(ModelPricing(), {.input = 100}, "m");
  EXPECT_EQ(unpriced.line_items_size(), 0);
  EXPECT_EQ(unpriced.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
}

TEST(ChatGptSubscriptionCostTest, KeepsTokensAndPricesNothing) {
  const LLMCost cost =
      ChatGptSubscriptionCost({.uncached_input = 700, .cache_read = 300, .output = 50});
  EXPECT_EQ(cost.input_tokens(), 1000);
  EXPECT_EQ(cost.cache_read_input_tokens(), 300);
  EXPECT_EQ(cost.output_tokens(), 50);
  EXPECT_EQ(cost.input_cost_usd(), 0);
  EXPECT_EQ(cost.output_cost_usd(), 0);
  EXPECT_EQ(cost.total_cost_usd(), 0);
  EXPECT_EQ(cost.cache_read_input_cost_usd(), 0);
  EXPECT_EQ(cost.cache_creation_input_cost_usd(), 0);
  EXPECT_EQ(cost.line_items_size(), 0);
  EXPECT_EQ(cost.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE);
}

}  // namespace
}  // namespace rules::pricing
