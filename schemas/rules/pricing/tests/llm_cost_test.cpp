#include "schemas/rules/pricing/llm_cost.h"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "schemas/rules/pricing/meter_price.h"
#include "schemas/rules/pricing/rate.h"
#include "schemas/rules/pricing/token_tier.h"
#include "testkit/text_proto.h"

namespace rules::pricing {
namespace {

using llm::v1::LLMCost;
using llm::v1::LLMCostLineItem;
using models::v1::ModelPriceRate;
using models::v1::ModelPricing;
using testkit::ParseTextProto;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

// $3 per million input tokens, $15 per million output tokens, cache reads $0.30 and cache
// writes $3.75 per million.
const ModelPricing kSonnetLike = ParseTextProto<ModelPricing>(R"pb(
  token_tiers {
    modality: MODEL_PRICE_MODALITY_TEXT
    input { price_nano_usd: 3000 quantity: 1 }
    cached_input { price_nano_usd: 300 quantity: 1 }
    cache_write { price_nano_usd: 3750 quantity: 1 }
    output { price_nano_usd: 15000 quantity: 1 }
  }
)pb");

const LLMCostLineItem* FindItem(const LLMCost& cost, std::string_view sku) {
  for (const LLMCostLineItem& item : cost.line_items()) {
    if (item.sku() == sku) return &item;
  }
  return nullptr;
}

TEST(RateCostTest, PricesUnitsAndRefusesUnusableRates) {
  struct Case {
    int64_t units;
    int64_t price;
    int64_t quantity;
    float usd;
  };
  const Case cases[] = {
      {1'000'000, 3'000'000'000, 1'000'000, 3.0f},  // $3 per million tokens
      {3, 10'000'000'000, 1000, 0.03f},             // $10 per thousand web searches
      {0, 3000, 1, 0},
      {-5, 3000, 1, 0},
      {10, 0, 1, 0},
      {10, -3000, 1, 0},
      {10, 3000, 0, 0},
      {10, 3000, -1, 0},
  };
  for (const Case& c : cases) {
    ModelPriceRate rate;
    rate.set_price_nano_usd(c.price);
    rate.set_quantity(c.quantity);
    EXPECT_FLOAT_EQ(RateCostUsd(c.units, rate), c.usd)
        << c.units << " at " << c.price << "/" << c.quantity;
  }
  EXPECT_EQ(RateCostUsd(10, ModelPriceRate()), 0);
}

TEST(RateCostTest, ExtremeNumbersStayFinite) {
  ModelPriceRate rate;
  rate.set_price_nano_usd(kMax);
  rate.set_quantity(1);
  const float usd = RateCostUsd(kMax, rate);
  EXPECT_TRUE(std::isfinite(usd));
  EXPECT_GT(usd, 8e28f);
}

TEST(RateCostTest, NanoDollarsAreExactIntegers) {
  struct Case {
    int64_t units;
    int64_t price;
    int64_t quantity;
    int64_t nano;
  };
  const Case cases[] = {
      {3, 10'000'000'000, 1000, 30'000'000},  // 0.03 USD, which a float cannot hold
      {1, 1, 2, 1},                           // half a nano-dollar rounds up
      {1, 1, 3, 0},
      {2, 1, 3, 1},
      {7, 1, 2, 4},
      {kMax, kMax, 1, kMax},  // saturates
      {kMax, kMax, kMax, kMax},
      {kMax, 3, 4, 6'917'529'027'641'081'855},  // 3/4 of the int64 maximum, rounded
  };
  for (const Case& c : cases) {
    ModelPriceRate rate;
    rate.set_price_nano_usd(c.price);
    rate.set_quantity(c.quantity);
    EXPECT_EQ(RateCost(c.units, rate).nano_usd, c.nano)
        << c.units << " at " << c.price << "/" << c.quantity;
  }
}

TEST(NanoUsdTest, RoundsHalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(NanoUsd(0.0123), 12'300'000);
  EXPECT_EQ(NanoUsd(static_cast<double>(0.0123f)), 12'300'000);
  EXPECT_EQ(NanoUsd(2.5e-9), 3);
  EXPECT_EQ(NanoUsd(-2.5e-9), -3);
  EXPECT_EQ(NanoUsd(1.4e-9), 1);
  EXPECT_EQ(NanoUsd(0), 0);
  EXPECT_EQ(NanoUsd(1e20), kMax);
  EXPECT_EQ(NanoUsd(-1e20), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(NanoUsd(INFINITY), kMax);
  EXPECT_EQ(NanoUsd(NAN), 0);
}

TEST(TokenTierTest, SelectsByInputTokensAtTheBoundaries) {
  const ModelPricing pricing = ParseTextProto<ModelPricing>(R"pb(
    token_tiers { modality: MODEL_PRICE_MODALITY_IMAGE }
    token_tiers { modality: MODEL_PRICE_MODALITY_TEXT maximum_input_tokens_exclusive: 200000 }
    token_tiers { modality: MODEL_PRICE_MODALITY_TEXT minimum_input_tokens: 200000 }
  )pb");
  struct Case {
    int64_t input_tokens;
    int tier;
  };
  const Case cases[] = {{0, 1}, {199'999, 1}, {200'000, 2}, {kMax, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(SelectTokenTier(pricing, c.input_tokens), &pricing.token_tiers(c.tier))
        << c.input_tokens;
  }
}

TEST(TokenTierTest, BoundedTierWithoutSuccessorPricesNothingAtItsLimit) {
  const ModelPricing pricing = ParseTextProto<ModelPricing>(R"pb(
    token_tiers {
      modality: MODEL_PRICE_MODALITY_TEXT
      minimum_input_tokens: 100
      maximum_input_tokens_exclusive: 200
    }
  )pb");
  EXPECT_EQ(SelectTokenTier(pricing, 99), nullptr);
  EXPECT_NE(SelectTokenTier(pricing, 100), nullptr);
  EXPECT_NE(SelectTokenTier(pricing, 199), nullptr);
  EXPECT_EQ(SelectTokenTier(pricing, 200), nullptr);
}

TEST(TokenTierTest, AbsentBoundDiffersFromZero) {
  const ModelPricing zero_max = ParseTextProto<ModelPricing>(R"pb(
    token_tiers { modality: MODEL_PRICE_MODALITY_TEXT maximum_input_tokens_exclusive: 0 }
  )pb");
  EXPECT_EQ(SelectTokenTier(zero_max, 0), nullptr);
  const ModelPricing no_max = ParseTextProto<ModelPricing>(R"pb(
    token_tiers { modality: MODEL_PRICE_MODALITY_TEXT minimum_input_tokens: 0 }
  )pb");
  EXPECT_NE(SelectTokenTier(no_max, 0), nullptr);
}

TEST(TokenTierTest, EarlierOverlappingTierWinsAndOnlyTextTiersPrice) {
  const ModelPricing overlap = ParseTextProto<ModelPricing>(R"pb(
    token_tiers { modality: MODEL_PRICE_MODALITY_TEXT maximum_input_tokens_exclusive: 1000 }
    token_tiers { modality: MODEL_PRICE_MODALITY_TEXT }
  )pb");
  EXPECT_EQ(SelectTokenTier(overlap, 10), &overlap.token_tiers(0));
  EXPECT_EQ(SelectTokenTier(overlap, 1000), &overlap.token_tiers(1));

  const ModelPricing no_text = ParseTextProto<ModelPricing>(R"pb(
    token_tiers {
      modality: MODEL_PRICE_MODALITY_UNSPECIFIED
      input { price_nano_usd: 1 quantity: 1 }
    }
    token_tiers {
      modality: MODEL_PRICE_MODALITY_IMAGE
      input { price_nano_usd: 1 quantity: 1 }
    }
    token_tiers {
      modality: MODEL_PRICE_MODALITY_AUDIO
      input { price_nano_usd: 1 quantity: 1 }
    }
  )pb");
  EXPECT_EQ(SelectTokenTier(no_text, 10), nullptr);
  const LLMCost cost = PriceLlmCall(no_text, {.uncached_input = 10, .output = 10}, {}, "m");
  EXPECT_EQ(cost.input_cost_usd(), 0);
  EXPECT_EQ(cost.line_items_size(), 0);
  EXPECT_EQ(cost.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE);
}

TEST(TokenTierTest, CacheRatesFallBackToInputTimesFactor) {
  // Input costs 1,000 nano-dollars per token, so 1,000 tokens cost 0.001 USD.
  struct Case {
    const char* cached_input;  // text of the tier's cached_input rate, or "" for none
    double factor;
    float usd;
    int64_t nano;
  };
  const Case cases[] = {
      {"", 0.1, 0.0001f, 100'000},
      {"cached_input { price_nano_usd: 0 quantity: 1 }", 0.1, 0.0001f, 100'000},
      {"cached_input { price_nano_usd: -7 quantity: 1 }", 0.1, 0.0001f, 100'000},
      {"cached_input { price_nano_usd: 500 quantity: 0 }", 0.1, 0, 0},
      {"cached_input { price_nano_usd: 500 quantity: 1 }", 0.1, 0.0005f, 500'000},
      {"", 2.0, 0.002f, 2'000'000},
      {"", 1e300, 0.001f * std::numeric_limits<float>::max(), kMax},
      {"", NAN, 0, 0},
      {"", -1.0, 0, 0},
      {"", INFINITY, 0, 0},
  };
  for (const Case& c : cases) {
    const auto tier = ParseTextProto<models::v1::ModelTokenPriceTier>(
        std::string(
            "modality: MODEL_PRICE_MODALITY_TEXT input { price_nano_usd: 1000 quantity: 1 } ") +
        c.cached_input);
    const Amount read = CacheReadCost(&tier, 1000, c.factor);
    EXPECT_FLOAT_EQ(read.usd, c.usd) << c.cached_input << " factor " << c.factor;
    EXPECT_EQ(read.nano_usd, c.nano) << c.cached_input << " factor " << c.factor;
  }
  const auto tier = ParseTextProto<models::v1::ModelTokenPriceTier>(
      "modality: MODEL_PRICE_MODALITY_TEXT input { price_nano_usd: 1000 quantity: 1 }");
  // Writes follow the same rule at their own rate.
  EXPECT_EQ(CacheWriteCost(&tier, 1000, 1.25).nano_usd, 1'250'000);
  auto priced = tier;
  priced.mutable_cache_write()->set_price_nano_usd(3750);
  EXPECT_EQ(CacheWriteCost(&priced, 1000, 1.25).nano_usd, 0);  // quantity 0: no fallback
  priced.mutable_cache_write()->set_quantity(1);
  EXPECT_EQ(CacheWriteCost(&priced, 1000, 1.25).nano_usd, 3'750'000);
  EXPECT_EQ(CacheReadCost(&tier, 0, 0.1).nano_usd, 0);
  EXPECT_EQ(CacheReadCost(nullptr, 1000, 0.1).nano_usd, 0);
}

TEST(PriceLlmCallTest, FillsAmountsAndTokenLineItems) {
  const LLMCost cost = PriceLlmCall(
      kSonnetLike, {.uncached_input = 500, .cache_read = 200, .cache_write = 300, .output = 100},
      {.cache_write = 1.25, .cache_read = 0.1}, "claude-sonnet-4-5");

  EXPECT_EQ(cost.input_tokens(), 1000);
  EXPECT_EQ(cost.output_tokens(), 100);
  EXPECT_EQ(cost.cache_creation_input_tokens(), 300);
  EXPECT_EQ(cost.cache_read_input_tokens(), 200);
  EXPECT_FLOAT_EQ(cost.cache_creation_input_cost_usd(), 0.001125f);
  EXPECT_FLOAT_EQ(cost.cache_read_input_cost_usd(), 0.00006f);
  EXPECT_FLOAT_EQ(cost.input_cost_usd(), 0.0015f + 0.001125f + 0.00006f);
  EXPECT_FLOAT_EQ(cost.output_cost_usd(), 0.0015f);
  EXPECT_FLOAT_EQ(cost.total_cost_usd(), 0.004185f);
  EXPECT_EQ(cost.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);

  struct Expected {
    const char* sku;
    const char* description;
    int64_t quantity;
    int64_t nano;
  };
  const Expected expected[] = {
      {"model.input", "Input tokens", 500, 1'500'000},
      {"model.cache_write", "Cache write tokens", 300, 1'125'000},
      {"model.cached_input", "Cached input tokens", 200, 60'000},
      {"model.output", "Output tokens", 100, 1'500'000},
  };
  ASSERT_EQ(cost.line_items_size(), 4);
  for (int i = 0; i < 4; ++i) {
    const LLMCostLineItem& item = cost.line_items(i);
    EXPECT_EQ(item.sku(), expected[i].sku);
    EXPECT_EQ(item.description(), expected[i].description);
    EXPECT_EQ(item.quantity(), expected[i].quantity);
    EXPECT_EQ(item.unit(), llm::v1::LLM_COST_UNIT_TOKEN);
    ASSERT_TRUE(item.has_cost_nano_usd());
    EXPECT_EQ(item.cost_nano_usd(), expected[i].nano) << item.sku();
    EXPECT_EQ(item.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
    EXPECT_EQ(item.billing_model(), "claude-sonnet-4-5");
  }
}

TEST(PriceLlmCallTest, WritesOnlyTheComponentsThatWereUsed) {
  const LLMCost cached_only = PriceLlmCall(kSonnetLike, {.cache_read = 300, .output = 5}, {}, "m");
  EXPECT_EQ(cached_only.input_tokens(), 300);
  EXPECT_EQ(FindItem(cached_only, "model.input"), nullptr);
  EXPECT_EQ(FindItem(cached_only, "model.cache_write"), nullptr);
  ASSERT_NE(FindItem(cached_only, "model.cached_input"), nullptr);
  EXPECT_EQ(FindItem(cached_only, "model.cached_input")->quantity(), 300);

  // A call that used nothing was still priced by a tier.
  const LLMCost nothing = PriceLlmCall(kSonnetLike, {}, {}, "m");
  EXPECT_EQ(nothing.line_items_size(), 0);
  EXPECT_EQ(nothing.total_cost_usd(), 0);
  EXPECT_EQ(nothing.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
}

TEST(PriceLlmCallTest, NegativeCountsReadAsZero) {
  const LLMCost cost =
      PriceLlmCall(kSonnetLike, {.uncached_input = 100, .cache_read = -50, .output = -1}, {}, "m");
  EXPECT_EQ(cost.input_tokens(), 100);
  EXPECT_EQ(cost.cache_read_input_tokens(), 0);
  EXPECT_EQ(cost.output_tokens(), 0);
  ASSERT_EQ(cost.line_items_size(), 1);
  EXPECT_EQ(cost.line_items(0).quantity(), 100);
}

TEST(PriceLlmCallTest, HugeCountsSaturateInsteadOfOverflowing) {
  const ModelPricing dear = ParseTextProto<ModelPricing>(R"pb(
    token_tiers {
      modality: MODEL_PRICE_MODALITY_TEXT
      input { price_nano_usd: 9223372036854775807 quantity: 1 }
      output { price_nano_usd: 9223372036854775807 quantity: 1 }
    }
  )pb");
  const LLMCost cost = PriceLlmCall(
      dear, {.uncached_input = kMax, .cache_read = kMax, .cache_write = kMax, .output = kMax},
      {.cache_write = 2, .cache_read = 2}, "m");
  EXPECT_EQ(cost.input_tokens(), kMax);
  EXPECT_TRUE(std::isfinite(cost.total_cost_usd()));
  const LLMCostLineItem* output = FindItem(cost, "model.output");
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->cost_nano_usd(), kMax);

  const LLMCost big =
      PriceLlmCall(kSonnetLike, {.uncached_input = 4'000'000'000'000'000'000}, {}, "m");
  ASSERT_EQ(big.line_items_size(), 1);
  EXPECT_FLOAT_EQ(big.input_cost_usd(), 1.2e13f);
  EXPECT_EQ(big.line_items(0).cost_nano_usd(), kMax);
}

TEST(MeterPriceTest, PrefersTheMostSpecificMatchThenTheEarlier) {
  const ModelPricing pricing = ParseTextProto<ModelPricing>(R"pb(
    meter_prices { sku: "openai.image_generation" unit: MODEL_PRICE_UNIT_IMAGE }
    meter_prices {
      sku: "openai.image_generation"
      unit: MODEL_PRICE_UNIT_IMAGE
      attributes { name: "quality" value: "high" }
    }
    meter_prices {
      sku: "openai.image_generation"
      unit: MODEL_PRICE_UNIT_IMAGE
      attributes { name: "size" value: "1024x1024" }
    }
    meter_prices {
      sku: "openai.image_generation"
      unit: MODEL_PRICE_UNIT_IMAGE
      attributes { name: "quality" value: "high" }
      attributes { name: "size" value: "" }
    }
    meter_prices { sku: "openai.web_search" unit: MODEL_PRICE_UNIT_IMAGE }
  )pb");
  struct Case {
    MeteredUsage usage;
    int match;  // index into meter_prices, -1 for none
  };
  const Case cases[] = {
      {OpenAIImageGenerationUsage(1, "low", "1536x1024"), 0},
      {OpenAIImageGenerationUsage(1, "high", "1536x1024"), 1},
      {OpenAIImageGenerationUsage(1, "low", "1024x1024"), 2},
      // Two one-attribute matches: the earlier wins.
      {OpenAIImageGenerationUsage(1, "high", "1024x1024"), 1},
      // An attribute with an empty value matches a usage that reports no value.
      {OpenAIImageGenerationUsage(1, "high", ""), 3},
      {GoogleImageGenerationUsage(1, "1K"), -1},
      // The SKU matches but the unit does not.
      {OpenAIWebSearchUsage(1), -1},
  };
  for (const Case& c : cases) {
    const models::v1::ModelMeterPrice* want =
        c.match < 0 ? nullptr : &pricing.meter_prices(c.match);
    EXPECT_EQ(MatchMeterPrice(pricing, c.usage), want)
        << c.usage.sku << " " << c.usage.attributes.size();
  }

  MeteredUsage without_size = OpenAIImageGenerationUsage(1, "high", "x");
  without_size.attributes.erase("size");
  EXPECT_EQ(MatchMeterPrice(pricing, without_size), &pricing.meter_prices(3));
}

TEST(PriceLlmCallTest, PricesMeteredUsages) {
  ModelPricing pricing = kSonnetLike;
  pricing.MergeFrom(ParseTextProto<ModelPricing>(R"pb(
    meter_prices {
      sku: "openai.web_search"
      unit: MODEL_PRICE_UNIT_CALL
      rate { price_nano_usd: 10000000000 quantity: 1000 }
    }
    meter_prices {
      sku: "openai.image_generation"
      unit: MODEL_PRICE_UNIT_IMAGE
      rate { price_nano_usd: 0 quantity: 1 }
    }
  )pb"));
  const std::vector<MeteredUsage> usages{OpenAIWebSearchUsage(3),
                                         OpenAIImageGenerationUsage(2, "low", "auto")};
  const LLMCost cost = PriceLlmCall(pricing, {.uncached_input = 1000}, {}, "gpt-5", usages);

  ASSERT_EQ(cost.line_items_size(), 3);
  const LLMCostLineItem& search = cost.line_items(1);
  EXPECT_EQ(search.sku(), "openai.web_search");
  EXPECT_EQ(search.description(), "Web search calls");
  EXPECT_EQ(search.quantity(), 3);
  EXPECT_EQ(search.unit(), llm::v1::LLM_COST_UNIT_CALL);
  EXPECT_EQ(search.cost_nano_usd(), 30'000'000);
  EXPECT_EQ(search.billing_model(), "");
  EXPECT_EQ(search.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);

  const LLMCostLineItem& images = cost.line_items(2);
  EXPECT_EQ(images.description(), "Generated images");
  EXPECT_EQ(images.unit(), llm::v1::LLM_COST_UNIT_IMAGE);
  ASSERT_TRUE(images.has_cost_nano_usd());  // priced at 0, which is not "no price"
  EXPECT_EQ(images.cost_nano_usd(), 0);

  EXPECT_FLOAT_EQ(cost.total_cost_usd(), 0.003f + 0.03f);
  EXPECT_FLOAT_EQ(cost.input_cost_usd(), 0.003f);
  EXPECT_EQ(cost.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED);
}

TEST(PriceLlmCallTest, UnpricedUsageGetsAnItemWithoutCost) {
  const std::vector<MeteredUsage> usages{OpenAIWebSearchUsage(3)};
  const LLMCost cost = PriceLlmCall(kSonnetLike, {.uncached_input = 10}, {}, "gpt-5", usages);
  const LLMCostLineItem* search = FindItem(cost, "openai.web_search");
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->quantity(), 3);
  EXPECT_FALSE(search->has_cost_nano_usd());
  EXPECT_EQ(search->estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE);
  EXPECT_FLOAT_EQ(cost.total_cost_usd(), cost.input_cost_usd());
  EXPECT_EQ(cost.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_PARTIALLY_ESTIMATED);

  // A match without a rate is no price either.
  const ModelPricing rateless = ParseTextProto<ModelPricing>(R"pb(
    meter_prices { sku: "openai.web_search" unit: MODEL_PRICE_UNIT_CALL }
  )pb");
  const LLMCost unpriced = PriceLlmCall(rateless, {}, {}, "gpt-5", usages);
  ASSERT_EQ(unpriced.line_items_size(), 1);
  EXPECT_FALSE(unpriced.line_items(0).has_cost_nano_usd());
  EXPECT_EQ(unpriced.estimate_status(), llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE);
}

TEST(PriceLlmCallTest, EstimateStatusOfTheWhole) {
  const ModelPricing meter_only = ParseTextProto<ModelPricing>(R"pb(
    meter_prices {
      sku: "openai.web_search"
      unit: MODEL_PRICE_UNIT_CALL
      rate { price_nano_usd: 0 quantity: 1 }
    }
  )pb");
  ModelPricing both = kSonnetLike;
  both.MergeFrom(meter_only);
  using llm::v1::LLMCostEstimateStatus;
  struct Case {
    const char* name;
    const ModelPricing* pricing;
    std::vector<MeteredUsage> usages;
    LLMCostEstimateStatus status;
  };
  const ModelPricing none;
  const Case cases[] = {
      {"nothing", &none, {}, llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE},
      {"zero usage only",
       &none,
       {OpenAIWebSearchUsage(0)},
       llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE},
      {"zero usage beside tier",
       &kSonnetLike,
       {OpenAIWebSearchUsage(0)},
       llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED},
      {"meter at price 0",
       &meter_only,
       {OpenAIWebSearchUsage(1)},
       llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED},
      {"unmatched only",
       &none,
       {OpenAIWebSearchUsage(1)},
       llm::v1::LLM_COST_ESTIMATE_STATUS_UNAVAILABLE},
      {"meter and unmatched",
       &meter_only,
       {OpenAIWebSearchUsage(1), GoogleImageGenerationUsage(1, "")},
       llm::v1::LLM_COST_ESTIMATE_STATUS_PARTIALLY_ESTIMATED},
      {"tier and meter",
       &both,
       {OpenAIWebSearchUsage(2)},
       llm::v1::LLM_COST_ESTIMATE_STATUS_ESTIMATED},
  };
  for (const Case& c : cases) {
    const LLMCost cost = PriceLlmCall(*c.pricing, {.uncached_input = 5}, {}, "m", c.usages);
    EXPECT_EQ(cost.estimate_status(), c.status) << c.name;
    for (const LLMCostLineItem& item : cost.line_items()) EXPECT_GT(item.quantity(), 0) << c.name;
  }
}

}  // namespace
}  // namespace rules::pricing
