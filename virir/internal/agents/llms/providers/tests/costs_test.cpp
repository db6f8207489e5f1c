#include "virir/internal/agents/llms/providers/costs.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace providers {
namespace {

entities::Ref<entities::ModelPriceRate> Rate(std::int64_t nano, std::int64_t quantity) {
  return std::make_shared<entities::ModelPriceRate>(entities::ModelPriceRate{nano, quantity});
}

// $1 per million input tokens, $2 per million output tokens; optionally its own cache prices.
entities::ModelTokenPriceTier Tier(std::int64_t input_nano_per_million) {
  entities::ModelTokenPriceTier tier;
  tier.Modality = "text";
  tier.Input = Rate(input_nano_per_million, 1'000'000);
  tier.Output = Rate(2 * input_nano_per_million, 1'000'000);
  return tier;
}

entities::Model ModelWith(std::vector<entities::ModelTokenPriceTier> tiers,
                          std::vector<entities::ModelMeterPrice> meters = {}) {
  entities::Model model;
  model.Pricing = std::make_shared<entities::ModelPricing>();
  model.Pricing->TokenTiers = std::move(tiers);
  model.Pricing->MeterPrices = std::move(meters);
  return model;
}

TEST(CostsTest, TierSelectionAndRates) {
  auto low = Tier(1'000'000'000);  // $1 / M
  low.MaximumInputTokensExclusive = 200'000;
  auto high = Tier(2'000'000'000);  // $2 / M
  high.MinimumInputTokens = 200'000;
  const auto tiered = ModelWith({low, high});
  auto image = Tier(5'000'000'000);
  image.Modality = "image";
  const auto image_only = ModelWith({image});
  auto untyped = Tier(1'000'000'000);
  untyped.Modality = "";
  const auto untyped_model = ModelWith({untyped});
  const entities::Model no_pricing;

  struct Case {
    const char* name;
    const entities::Model* model;
    std::int64_t tokens;
    std::int64_t prompt;
    float input;
    float output;
  } cases[] = {
      {"below the boundary", &tiered, 1'000'000, 199'999, 1.0f, 2.0f},
      {"at the boundary", &tiered, 1'000'000, 200'000, 2.0f, 4.0f},
      {"image tier never prices tokens", &image_only, 1'000'000, 10, 0, 0},
      {"empty modality is text", &untyped_model, 1'000'000, 10, 1.0f, 2.0f},
      {"no pricing", &no_pricing, 1'000'000, 10, 0, 0},
      {"no model", nullptr, 1'000'000, 10, 0, 0},
      {"no tokens", &tiered, 0, 10, 0, 0},
      {"negative tokens", &tiered, -5, 10, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(inputCostUSD(c.tokens, c.prompt, c.model), c.input);
    EXPECT_FLOAT_EQ(outputCostUSD(c.tokens, c.prompt, c.model), c.output);
  }
}

TEST(CostsTest, CachePricesAndFallback) {
  auto own = Tier(1'000'000'000);
  own.CacheWrite = Rate(3'000'000'000, 1'000'000);
  own.CachedInput = Rate(100'000'000, 1'000'000);
  auto zero_price = Tier(1'000'000'000);
  zero_price.CacheWrite = Rate(0, 1'000'000);
  zero_price.CachedInput = Rate(0, 1'000'000);
  auto zero_quantity = Tier(1'000'000'000);
  zero_quantity.CacheWrite = Rate(3'000'000'000, 0);
  zero_quantity.CachedInput = Rate(3'000'000'000, 0);
  auto none = Tier(1'000'000'000);
  const auto own_model = ModelWith({own});
  const auto zero_price_model = ModelWith({zero_price});
  const auto zero_quantity_model = ModelWith({zero_quantity});
  const auto none_model = ModelWith({none});

  struct Case {
    const char* name;
    const entities::Model* model;
    std::int64_t tokens;
    float write;
    float read;
  } cases[] = {
      {"own prices", &own_model, 1'000'000, 3.0f, 0.1f},
      {"price 0 falls back to input times factor", &zero_price_model, 1'000'000, 1.25f, 0.5f},
      {"quantity 0 costs 0 without falling back", &zero_quantity_model, 1'000'000, 0, 0},
      {"absent rate falls back", &none_model, 1'000'000, 1.25f, 0.5f},
      {"no tokens", &own_model, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(cacheCreationInputCostUSD(c.tokens, 10, c.model, 1.25f), c.write);
    EXPECT_FLOAT_EQ(cacheReadInputCostUSD(c.tokens, 10, c.model, 0.5f), c.read);
  }
}

entities::ModelMeterPrice Meter(std::string sku, std::string unit,
                                std::vector<entities::ModelPriceAttribute> attributes,
                                std::int64_t nano) {
  entities::ModelMeterPrice price;
  price.SKU = std::move(sku);
  price.Unit = std::move(unit);
  price.Attributes = std::move(attributes);
  price.Rate = Rate(nano, 1);
  return price;
}

meteredUsage Usage(std::string sku, std::string unit, std::int64_t quantity,
                   std::map<std::string, std::string, std::less<>> attributes = {}) {
  meteredUsage usage;
  usage.sku = std::move(sku);
  usage.description = "Generated images";
  usage.unit = std::move(unit);
  usage.quantity = quantity;
  usage.attributes = std::move(attributes);
  usage.billingModel = "gpt-image";
  return usage;
}

TEST(CostsTest, MeterPriceMatching) {
  const auto model =
      ModelWith({}, {Meter("openai.image_generation", "image", {}, 40'000'000),
                     Meter("openai.image_generation", "image", {{"quality", "high"}}, 170'000'000),
                     Meter("openai.image_generation", "image", {{"quality", "high"}}, 1),
                     Meter("openai.web_search", "call", {}, 10'000'000)});
  const auto& prices = model.Pricing->MeterPrices;
  struct Case {
    const char* name;
    meteredUsage usage;
    const entities::ModelMeterPrice* want;
  } cases[] = {
      {"quality high takes the specific price, the earlier of two",
       Usage("openai.image_generation", "image", 1, {{"quality", "high"}}), &prices[1]},
      {"quality low takes the general price",
       Usage("openai.image_generation", "image", 1, {{"quality", "low"}}), &prices[0]},
      {"no attributes", Usage("openai.image_generation", "image", 1), &prices[0]},
      {"unit compared exactly", Usage("openai.image_generation", "Image", 1), nullptr},
      {"other unit", Usage("openai.web_search", "image", 1), nullptr},
      {"other sku", Usage("google.image_generation", "image", 1), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(matchingMeterPrice(&model, c.usage), c.want);
  }
  EXPECT_EQ(matchingMeterPrice(nullptr, cases[0].usage), nullptr);
}

TEST(CostsTest, FinalizeTokenLines) {
  const auto model = ModelWith({Tier(1'000'000'000)});
  entities::LLMCost cost;
  cost.InputTokens = 1'000;
  cost.CacheReadInputTokens = 200;
  cost.CacheCreationInputTokens = 300;
  cost.OutputTokens = 15'000;  // $0.03 at $2 per million
  cost.CacheCreationInputCostUSD = cacheCreationInputCostUSD(300, 1'000, &model, 1.25f);
  cost.CacheReadInputCostUSD = cacheReadInputCostUSD(200, 1'000, &model, 0.1f);
  cost.InputCostUSD = inputCostUSD(500, 1'000, &model) + cost.CacheCreationInputCostUSD +
                      cost.CacheReadInputCostUSD;
  cost.OutputCostUSD = outputCostUSD(15'000, 1'000, &model);
  cost.TotalCostUSD = cost.InputCostUSD + cost.OutputCostUSD;
  const float total = cost.TotalCostUSD;
  finalizeCostEstimate(&cost, &model, 1'000, "model-x", {});

  ASSERT_EQ(cost.LineItems.size(), 4u);
  const char* order[] = {"model.input", "model.cache_write", "model.cached_input", "model.output"};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(cost.LineItems[i].SKU, order[i]);
    EXPECT_EQ(cost.LineItems[i].Unit, "token");
    EXPECT_EQ(cost.LineItems[i].EstimateStatus, "estimated");
    EXPECT_EQ(cost.LineItems[i].BillingModel, "model-x");
  }
  EXPECT_EQ(cost.LineItems[0].Quantity, 500);
  EXPECT_EQ(cost.LineItems[0].CostNanoUSD, 500'000);
  EXPECT_EQ(cost.LineItems[0].Description, "Input tokens");
  EXPECT_EQ(cost.LineItems[1].Quantity, 300);
  EXPECT_EQ(cost.LineItems[1].CostNanoUSD, 375'000);
  EXPECT_EQ(cost.LineItems[2].Quantity, 200);
  EXPECT_EQ(cost.LineItems[2].CostNanoUSD, 20'000);
  // $0.03 is held as 0.0299999993 in single precision; the line keeps the exact figure.
  EXPECT_EQ(cost.LineItems[3].CostNanoUSD, 30'000'000);
  EXPECT_EQ(cost.EstimateStatus, "estimated");
  EXPECT_EQ(cost.TotalCostUSD, total);

  // All input read from the cache: no input line.
  entities::LLMCost cached;
  cached.InputTokens = 300;
  cached.CacheReadInputTokens = 300;
  cached.CacheReadInputCostUSD = 0.03f;  // a back-end's own figure: read at its digits
  cached.InputCostUSD = 0.03f;
  finalizeCostEstimate(&cached, &model, 300, "model-x", {});
  ASSERT_EQ(cached.LineItems.size(), 1u);
  EXPECT_EQ(cached.LineItems[0].SKU, "model.cached_input");
  EXPECT_EQ(cached.LineItems[0].CostNanoUSD, 30'000'000);
}

TEST(CostsTest, FinalizeMeteredUsageAndStatus) {
  const auto priced_model =
      ModelWith({Tier(1'000'000'000)}, {Meter("openai.web_search", "call", {}, 10'000'000)});
  const auto meter_only = ModelWith({}, {Meter("openai.web_search", "call", {}, 10'000'000)});
  const entities::Model no_pricing;
  const auto search = Usage("openai.web_search", "call", 3);
  const auto image = Usage("openai.image_generation", "image", 2);
  const auto nothing = Usage("openai.image_generation", "image", 0);

  struct Case {
    const char* name;
    const entities::Model* model;
    std::vector<meteredUsage> usages;
    std::string status;
    std::size_t lines;
    float added;
  } cases[] = {
      {"tier, priced and unpriced",
       &priced_model,
       {search, image},
       "partially_estimated",
       2,
       0.03f},
      {"tier only", &priced_model, {}, "estimated", 0, 0},
      {"quantity 0 is skipped", &priced_model, {nothing}, "estimated", 0, 0},
      {"priced usage without a tier", &meter_only, {search}, "estimated", 1, 0.03f},
      {"only unpriced usage", &meter_only, {image}, "unavailable", 1, 0},
      {"no pricing", &no_pricing, {nothing}, "unavailable", 0, 0},
      {"no model", nullptr, {search}, "unavailable", 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    entities::LLMCost cost;
    cost.TotalCostUSD = 1.0f;
    finalizeCostEstimate(&cost, c.model, 10, "model-x", c.usages);
    EXPECT_EQ(cost.EstimateStatus, c.status);
    ASSERT_EQ(cost.LineItems.size(), c.lines);
    EXPECT_FLOAT_EQ(cost.TotalCostUSD, 1.0f + c.added);
  }

  entities::LLMCost cost;
  finalizeCostEstimate(&cost, &priced_model, 10, "model-x", {search, image});
  ASSERT_EQ(cost.LineItems.size(), 2u);
  EXPECT_EQ(cost.LineItems[0].SKU, "openai.web_search");
  EXPECT_EQ(cost.LineItems[0].Quantity, 3);
  EXPECT_EQ(cost.LineItems[0].Unit, "call");
  EXPECT_EQ(cost.LineItems[0].BillingModel, "gpt-image");
  EXPECT_EQ(cost.LineItems[0].CostNanoUSD, 30'000'000);
  EXPECT_EQ(cost.LineItems[0].EstimateStatus, "estimated");
  EXPECT_EQ(cost.LineItems[1].CostNanoUSD, std::nullopt);
  EXPECT_EQ(cost.LineItems[1].EstimateStatus, "unavailable");

  finalizeCostEstimate(nullptr, &priced_model, 10, "model-x", {search});  // no record: no-op
}

}  // namespace
}  // namespace providers
