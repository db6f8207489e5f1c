#include "virir/internal/agents/llms/providers/deepseek.h"

#include <gtest/gtest.h>

#include "virir/internal/agents/llms/providers/tests/key_client_fixture.h"

namespace providers {
namespace {

using nlohmann::json;
using testing::Deltas;
using testing::JSONReply;
using testing::Message;
using testing::StreamReply;

std::string Chunk(const std::string& delta) {
  return "data: {\"id\":\"c1\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,"
         "\"delta\":" +
         delta + ",\"finish_reason\":null}]}\n\n";
}

const std::string kUsage =
    "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":1000,\"prompt_cache_hit_tokens\":600,"
    "\"prompt_cache_miss_tokens\":400,\"completion_tokens\":50,\"total_tokens\":1050}}\n\n";

class DeepSeekProviderTest : public testing::KeyClientTest {
 protected:
  DeepSeekProviderTest() : KeyClientTest("DEEPSEEK_BASE_URL") {}

  base::Result<void> Send(entities::LLMConversation& conversation,
                          const std::vector<entities::ChatMessage>& history = {}) {
    DeepSeekProvider provider("ds-key");
    return provider.HandleDeepSeekRequest(FastContext(), history, conversation, nullptr, Collect());
  }

  static entities::LLMConversation Conversation(std::string model = "deepseek-chat") {
    return testing::Conversation(&entities::ModelMetadataRefs::DeepSeekMetadata, model);
  }
};

TEST_F(DeepSeekProviderTest, StreamsThinkingThenTextAndPricesCacheHits) {
  server_.Route("POST", "/chat/completions",
                {StreamReply({": keep-alive\n\n", Chunk(R"({"role":"assistant","content":""})"),
                              Chunk(R"({"reasoning_content":"Let me ","content":null})"),
                              Chunk(R"({"reasoning_content":"see."})"), "data: {not json}\n\n",
                              Chunk(R"({"content":"Hello"})"),
                              "  data:" + Chunk(R"({"content":", you."})").substr(5), kUsage,
                              "data: [DONE]\n\n", Chunk(R"({"content":" after the end"})")})});
  entities::LLMConversation conversation = Conversation();
  conversation.Model->DeepSeekMetadata->Temperature = 0.3F;
  const std::vector<entities::ChatMessage> history = {Message("user", "Hi"),
                                                      Message("virir", "Hello")};
  base::Result<void> result = Send(conversation, history);
  ASSERT_TRUE(result) << result.error().message();

  EXPECT_EQ(deltas_, (Deltas{{StreamDeltaType::Thinking, "Let me "},
                             {StreamDeltaType::Thinking, "see."},
                             {StreamDeltaType::Text, "Hello"},
                             {StreamDeltaType::Text, ", you."}}));
  EXPECT_EQ(conversation.Response->Response, "Hello, you.");
  EXPECT_EQ(conversation.Response->Thinking, "Let me see.");

  const auto request = OnlyRequest();
  EXPECT_EQ(Header(request, "authorization"), "Bearer ds-key");
  EXPECT_EQ(json::parse(request.body), json::parse(R"({
    "stop": null, "model": "deepseek-chat", "temperature": 0.3, "top_p": 1.0, "stream": true,
    "stream_options": {"include_usage": true}, "thinking": {"type": "disabled"},
    "messages": [{"role": "system", "content": "Be brief."},
                 {"role": "user", "content": "Hi"},
                 {"role": "assistant", "content": "Hello"},
                 {"role": "user", "content": "What now?"}]})"));

  // 600 hits at $0.10/M, 400 misses at $1/M, 50 out at $2/M.
  const entities::LLMCost& cost = *conversation.Cost;
  EXPECT_EQ(cost.InputTokens, 1000);
  EXPECT_EQ(cost.OutputTokens, 50);
  EXPECT_EQ(cost.CacheReadInputTokens, 600);
  EXPECT_EQ(cost.CacheCreationInputTokens, 0);
  EXPECT_FLOAT_EQ(cost.CacheReadInputCostUSD, 0.00006F);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 0.00006F + 0.0004F);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 0.0001F);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, 0.00056F);
  ASSERT_EQ(cost.LineItems.size(), 3u);
  EXPECT_EQ(cost.LineItems[0].SKU, "model.input");
  EXPECT_EQ(cost.LineItems[0].Quantity, 400);
  EXPECT_EQ(cost.LineItems[1].SKU, "model.cached_input");
  EXPECT_EQ(cost.LineItems[1].Quantity, 600);
}

TEST_F(DeepSeekProviderTest, ThinkingAndEffort) {
  struct Case {
    std::string effort;
    std::string model;
    std::string thinking;
    std::string sent_effort;  // empty: none sent
  };
  const std::vector<Case> cases = {
      {"Medium ", "deepseek-chat", "enabled", "high"},
      {" low", "deepseek-chat", "enabled", "high"},
      {"HIGH", "deepseek-chat", "enabled", "high"},
      {"xhigh", "deepseek-chat", "enabled", "max"},
      {"Max", "deepseek-chat", "enabled", "max"},
      {"minimal", "DeepSeek-Reasoner", "enabled", ""},
      {"", "deepseek-reasoner", "enabled", ""},
      {"minimal", "deepseek-chat", "disabled", ""},
      {"", "deepseek-reasoner-x", "disabled", ""},
  };
  server_.Route("POST", "/chat/completions", {StreamReply({"data: [DONE]\n"})});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.effort + " / " + c.model);
    entities::LLMConversation conversation = Conversation(c.model);
    conversation.Model->DeepSeekMetadata->ReasoningEffort = c.effort;
    conversation.Model->DeepSeekMetadata->TopP = 0.25F;
    ASSERT_TRUE(Send(conversation));
    const json body = json::parse(server_.Traffic().back().body);
    EXPECT_EQ(body["thinking"], (json{{"type", c.thinking}}));
    EXPECT_EQ(body.contains("reasoning_effort"), !c.sent_effort.empty());
    if (!c.sent_effort.empty()) {
      EXPECT_EQ(body["reasoning_effort"], c.sent_effort);
    }
    EXPECT_EQ(body["top_p"], 0.25);
    EXPECT_EQ(normalizeDeepSeekReasoningEffort(c.effort), c.sent_effort);
  }
}

TEST(DeepSeekCostTest, UncachedCountFromTheCacheCounts) {
  const entities::Ref<entities::Model> model = testing::PricedModel("deepseek-chat");
  struct Case {
    std::int64_t prompt, hit, miss;
    std::int64_t uncached;  // priced at $1/M
  };
  for (const Case& c : std::vector<Case>{
           {1000, 600, 400, 400},  // the misses
           {1000, 600, 300, 400},  // prompt minus hits: the counts leave 100 unaccounted
           {1000, 0, 1000, 1000},
           {1000, 1000, 0, 0},
       }) {
    SCOPED_TRACE(std::to_string(c.prompt) + "/" + std::to_string(c.hit) + "/" +
                 std::to_string(c.miss));
    const auto [input, read] = deepSeekInputCostUSD(c.prompt, c.hit, c.miss, model.get());
    EXPECT_FLOAT_EQ(read, static_cast<float>(c.hit) * 1e-7F);
    EXPECT_FLOAT_EQ(input, read + static_cast<float>(c.uncached) * 1e-6F);
  }
  // Without cache counts the whole prompt is input.
  EXPECT_EQ(deepSeekInputCostUSD(1000, 0, 0, model.get()), (std::pair{0.001F, 0.0F}));
}

TEST_F(DeepSeekProviderTest, EmptyAnswersAndNoUsageAreNoError) {
  server_.Route("POST", "/chat/completions", {StreamReply({})});
  entities::LLMConversation conversation = Conversation();
  ASSERT_TRUE(Send(conversation));
  EXPECT_EQ(conversation.Response->Response, "");
  EXPECT_EQ(conversation.Cost->InputTokens, 0);
  EXPECT_TRUE(deltas_.empty());
}

TEST_F(DeepSeekProviderTest, FailuresLeaveTheConversationAlone) {
  struct Case {
    const char* name;
    testkit::ScriptedResponse reply;
    std::string error;
  };
  testkit::ScriptedResponse cut = StreamReply({Chunk(R"({"content":"Hel"})")});
  cut.cut = true;
  const std::vector<Case> cases = {
      {"refused", JSONReply(R"({"error":{"message":"Insufficient Balance"}})", 402),
       R"(HTTP error 402: {"error":{"message":"Insufficient Balance"}})"},
      {"status 201", JSONReply("created", 201), "HTTP error 201: created"},
      {"cut mid-stream", cut, ""},
      {"a line over 1 MiB", StreamReply({"data: \"" + std::string(1 << 20, 'x') + "\"\n"}),
       "event stream line longer than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Route("POST", "/chat/completions", {c.reply});
    entities::LLMConversation conversation = Conversation();
    base::Result<void> result = Send(conversation);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with(c.error)) << result.error().message();
    EXPECT_EQ(conversation.Response, nullptr);
    EXPECT_EQ(conversation.Cost, nullptr);
  }
}

TEST_F(DeepSeekProviderTest, AStalledStreamEndsAtTheTimeLimit) {
  testkit::ScriptedResponse stalled = StreamReply({Chunk(R"({"content":"Hel"})")});
  stalled.hang = true;
  server_.Route("POST", "/chat/completions", {stalled});
  entities::LLMConversation conversation = Conversation();
  DeepSeekProvider provider("ds-key");
  // 120 s on a clock 200 times faster.
  base::Result<void> result =
      provider.HandleDeepSeekRequest(base::Context(std::make_shared<base::ScaledClock>(200)), {},
                                     conversation, nullptr, Collect());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "context deadline exceeded");
  EXPECT_EQ(deltas_, (Deltas{{StreamDeltaType::Text, "Hel"}}));
  EXPECT_EQ(conversation.Response, nullptr);
}

TEST_F(DeepSeekProviderTest, ListsTheAccountsModels) {
  server_.Route("GET", "/models", {JSONReply(R"({"object": "list", "data": [
                    {"id": "deepseek-chat", "object": "model", "owned_by": "deepseek"}]})")});
  DeepSeekProvider provider("ds-key");
  base::Result<std::vector<DeepSeekModel>> models = provider.GetModels(FastContext());
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 1u);
  EXPECT_EQ((*models)[0].ID, "deepseek-chat");
  EXPECT_EQ((*models)[0].OwnedBy, "deepseek");

  server_.Route("GET", "/models", {JSONReply(R"({"data": {}})")});
  models = provider.GetModels(FastContext());
  ASSERT_FALSE(models);
  EXPECT_TRUE(models.error().message().starts_with("failed to parse response: "));
}

}  // namespace
}  // namespace providers
