#include "virir/internal/agents/llms/providers/anthropic_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "virir/internal/agents/llms/providers/costs.h"

namespace providers {
namespace {

struct Recorded {
  StreamDeltaType type;
  std::string text;
  friend bool operator==(const Recorded&, const Recorded&) = default;
};

// Feeds the events in order; the result of the last one applied.
struct Feed {
  std::vector<Recorded> deltas;
  DeltaCallback callback = [this](const StreamDelta& delta) {
    deltas.push_back({delta.Type, delta.Text});
  };
  anthropicStreamReader reader{callback};

  base::Result<bool> Apply(const std::vector<std::string>& events) {
    base::Result<bool> last = false;
    for (const std::string& event : events) {
      last = reader.Apply(event);
      if (!last || *last) return last;
    }
    return last;
  }
};

const std::string kStart =
    R"({"type":"message_start","message":{"id":"msg_1","content":[],"usage":{"input_tokens":100,"output_tokens":1,"cache_creation_input_tokens":30,"cache_read_input_tokens":20}}})";
const std::string kStop = R"({"type":"message_stop"})";

std::string BlockStart(int index, const std::string& block) {
  return R"({"type":"content_block_start","index":)" + std::to_string(index) +
         R"(,"content_block":)" + block + "}";
}
std::string Delta(int index, const std::string& type, const std::string& key,
                  const std::string& value) {
  return R"({"type":"content_block_delta","index":)" + std::to_string(index) +
         R"(,"delta":{"type":")" + type + R"(",")" + key + R"(":")" + value + R"("}})";
}

TEST(AnthropicStreamTest, DeltasInOrderAndBlocksByIndex) {
  Feed feed;
  auto done = feed.Apply({
      "{\"type\":\"ping\"}",
      kStart,
      BlockStart(1, R"({"type":"text","text":""})"),
      BlockStart(0, R"({"type":"thinking","thinking":""})"),
      Delta(0, "thinking_delta", "thinking", "hmm "),
      Delta(1, "text_delta", "text", "Hello"),
      Delta(0, "thinking_delta", "thinking", "ok"),
      Delta(1, "text_delta", "text", ", world"),
      Delta(1, "signature_delta", "signature", "sig"),
      // A delta for an index never started still reaches the callback; its block has no type.
      Delta(7, "text_delta", "text", "stray"),
      R"({"type":"content_block_stop","index":1})",
      R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":57}})",
      kStop,
  });
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_TRUE(*done);
  EXPECT_EQ(feed.deltas, (std::vector<Recorded>{{StreamDeltaType::Thinking, "hmm "},
                                                {StreamDeltaType::Text, "Hello"},
                                                {StreamDeltaType::Thinking, "ok"},
                                                {StreamDeltaType::Text, ", world"},
                                                {StreamDeltaType::Text, "stray"}}));
  const anthropicResponse& response = feed.reader.response();
  ASSERT_EQ(response.content.size(), 3u);
  EXPECT_EQ(response.content[0].type, "thinking");
  EXPECT_EQ(response.content[1].type, "text");
  EXPECT_EQ(response.content[2].type, "");
  // message_delta changes only the counts it names.
  EXPECT_EQ(response.usage.input_tokens, 100);
  EXPECT_EQ(response.usage.output_tokens, 57);
  EXPECT_EQ(response.usage.cache_creation_input_tokens, 30);
  EXPECT_EQ(response.usage.cache_read_input_tokens, 20);

  const entities::LLMResponse llm = anthropicLLMResponse(response);
  EXPECT_EQ(llm.Response, "Hello, world");
  EXPECT_EQ(llm.Thinking, "hmm ok");
}

TEST(AnthropicStreamTest, Failures) {
  struct Case {
    const char* name;
    std::vector<std::string> events;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"stop without start", {kStop}, "Anthropic stream ended without message_start"},
      {"error event",
       {kStart, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})"},
       "Anthropic stream error (overloaded_error): Overloaded"},
      {"error text cut and kept on one line",
       {R"({"type":"error","error":{"type":"x","message":")" + std::string(300, 'a') + R"("}})"},
       "Anthropic stream error (x): " + std::string(200, 'a') + "… (300 bytes)"},
      {"not JSON", {kStart, "{nope"}, ""},
      {"wrong type",
       {R"({"type":"content_block_delta","index":"one"})"},
       "json: cannot unmarshal string into field index of type int64"},
      {"usage of the wrong type",
       {kStart, R"({"type":"message_delta","usage":{"output_tokens":"many"}})"},
       "json: cannot unmarshal string into field usage.output_tokens of type int64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Feed feed;
    auto done = feed.Apply(c.events);
    ASSERT_FALSE(done);
    if (!c.error.empty()) {
      EXPECT_EQ(done.error().message(), c.error);
    }
  }
}

TEST(AnthropicStreamTest, ReplyBeyondTheBoundsFails) {
  // The bound counts text and thinking, from block starts and deltas alike: 10 bytes pass, the
  // eleventh fails.
  const DeltaCallback none;
  anthropicStreamReader reader(none, 10);
  ASSERT_TRUE(reader.Apply(kStart));
  ASSERT_TRUE(reader.Apply(BlockStart(0, R"({"type":"text","text":"abcd"})")));
  ASSERT_TRUE(reader.Apply(Delta(1, "thinking_delta", "thinking", "efg")));
  ASSERT_TRUE(reader.Apply(Delta(0, "text_delta", "text", "hij")));
  base::Result<bool> over = reader.Apply(Delta(0, "text_delta", "text", "k"));
  ASSERT_FALSE(over);
  EXPECT_TRUE(over.error().Is(kAnthropicReplyTooLarge));
  EXPECT_EQ(over.error().message(), "Anthropic reply larger than 10 bytes");

  Feed blocks;
  base::Result<bool> last = false;
  for (std::size_t i = 0; i <= kAnthropicMaxContentBlocks && last; ++i) {
    last = blocks.reader.Apply(BlockStart(static_cast<int>(i), R"({"type":"text"})"));
  }
  ASSERT_FALSE(last);
  EXPECT_TRUE(last.error().Is(kAnthropicReplyTooLarge));
}

entities::Model PricedModel() {
  entities::Model model;
  model.RawModelName = "claude-test";
  model.Pricing = std::make_shared<entities::ModelPricing>();
  entities::ModelTokenPriceTier tier;
  tier.Input = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{3'000'000'000, 1'000'000});  // $3 / M
  tier.Output = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{15'000'000'000, 1'000'000});  // $15 / M
  model.Pricing->TokenTiers.push_back(tier);
  return model;
}

TEST(AnthropicStreamTest, CostOfTheUsage) {
  const entities::Model model = PricedModel();
  const anthropicUsage usage{.input_tokens = 1'000,
                             .output_tokens = 2'000,
                             .cache_creation_input_tokens = 1'000'000,
                             .cache_read_input_tokens = 1'000'000};
  const entities::LLMCost cost = anthropicCost(usage, &model);
  EXPECT_EQ(cost.InputTokens, 2'001'000);
  EXPECT_EQ(cost.OutputTokens, 2'000);
  EXPECT_EQ(cost.CacheCreationInputTokens, 1'000'000);
  EXPECT_EQ(cost.CacheReadInputTokens, 1'000'000);
  // Without cache prices of its own the tier falls back to 1.25 and 0.1 times the input price.
  EXPECT_FLOAT_EQ(cost.CacheCreationInputCostUSD, 3.75F);
  EXPECT_FLOAT_EQ(cost.CacheReadInputCostUSD, 0.3F);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 3.75F + 0.003F + 0.3F);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 0.03F);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, cost.InputCostUSD + 0.03F);
  EXPECT_EQ(cost.EstimateStatus, "estimated");
  ASSERT_EQ(cost.LineItems.size(), 4u);
  EXPECT_EQ(cost.LineItems[0].SKU, "model.input");
  EXPECT_EQ(cost.LineItems[0].Quantity, 1'000);
  EXPECT_EQ(cost.LineItems[0].BillingModel, "claude-test");

  // No catalogue model: counts without prices.
  const entities::LLMCost unpriced = anthropicCost(usage, nullptr);
  EXPECT_EQ(unpriced.InputTokens, 2'001'000);
  EXPECT_EQ(unpriced.TotalCostUSD, 0.0F);
  EXPECT_EQ(unpriced.EstimateStatus, "unavailable");

  // Counts a server could not mean never overflow the sums.
  const anthropicUsage hostile{.input_tokens = INT64_MAX,
                               .output_tokens = -4,
                               .cache_creation_input_tokens = INT64_MAX,
                               .cache_read_input_tokens = INT64_MIN};
  const entities::LLMCost clamped = anthropicCost(hostile, &model);
  EXPECT_GT(clamped.InputTokens, 0);
  EXPECT_EQ(clamped.OutputTokens, 0);
  EXPECT_EQ(clamped.CacheReadInputTokens, 0);
}

}  // namespace
}  // namespace providers
