#include "virir/internal/agents/llms/providers/fireworks.h"

#include <gtest/gtest.h>

#include "virir/internal/agents/llms/providers/tests/key_client_fixture.h"
#include "virir/internal/media/resolver.h"
#include "virir/internal/media/tests/media_server.h"

namespace providers {
namespace {

using nlohmann::json;
using testing::Content;
using testing::Deltas;
using testing::Image;
using testing::JSONReply;
using testing::Message;
using testing::StreamReply;

std::string Chunk(const std::string& delta) {
  return "data: {\"choices\":[{\"index\":0,\"delta\":" + delta + "}]}\n\n";
}

const std::string kUsage =
    "data: {\"choices\":[],\"usage\":{\"prompt_tokens\":2000,\"completion_tokens\":100,"
    "\"total_tokens\":2100,\"prompt_cache_hit_tokens\":1500}}\n\n";

class FireworksProviderTest : public testing::KeyClientTest {
 protected:
  FireworksProviderTest() : KeyClientTest("FIREWORKS_BASE_URL") {}

  base::Result<void> Send(entities::LLMConversation& conversation,
                          const std::vector<entities::ChatMessage>& history = {},
                          media::Resolver* resolver = nullptr) {
    FireworksProvider provider("fw-key");
    return provider.HandleFireworksRequest(FastContext(), history, conversation, nullptr, Collect(),
                                           resolver);
  }

  static entities::LLMConversation Conversation(std::string model = "llama-v3p1-8b-instruct") {
    return testing::Conversation(&entities::ModelMetadataRefs::FireworksMetadata, model);
  }
};

TEST_F(FireworksProviderTest, StreamsTheTurnWithImages) {
  server_.Route(
      "POST", "/inference/v1/chat/completions",
      {StreamReply({Chunk(R"({"role":"assistant"})"), Chunk(R"({"reasoning_content":"Hmm."})"),
                    "data:" + Chunk(R"({"content":"without the space"})").substr(6),
                    Chunk(R"({"content":"A cat","reasoning_content":" Yes."})"), "data: {broken\n",
                    Chunk(R"({"content":null})"), Chunk(R"({"content":"."})"), kUsage,
                    "data: [DONE]\n\n", Chunk(R"({"content":"after"})")})});
  media::testing::MediaServer media;
  media.Serve("m-1", "png", "image/webp");
  media::Resolver resolver(&media.Service());

  entities::LLMConversation conversation = Conversation();
  conversation.Model->FireworksMetadata->Temperature = 0.6F;
  conversation.Model->FireworksMetadata->ReasoningEffort = "medium";
  conversation.Prompt->MultimodalContent =
      Content({Image("https://x.test/cat.jpg"), Image("", "m-1"), Image("", "gone"),
               testing::PDF("https://x.test/a.pdf")});
  const std::vector<entities::ChatMessage> history = {
      Message("user", "Hi", Content({Image("", "", "img", "image/gif")})),
      Message("virir", "Hello", Content({Image("https://x.test/mine.png")})),
  };
  base::Result<void> result = Send(conversation, history, &resolver);
  ASSERT_TRUE(result) << result.error().message();

  EXPECT_EQ(deltas_, (Deltas{{StreamDeltaType::Thinking, "Hmm."},
                             {StreamDeltaType::Thinking, " Yes."},
                             {StreamDeltaType::Text, "A cat"},
                             {StreamDeltaType::Text, "."}}));
  EXPECT_EQ(conversation.Response->Response, "A cat.");
  EXPECT_EQ(conversation.Response->Thinking, "Hmm. Yes.");

  const auto request = OnlyRequest();
  EXPECT_EQ(Header(request, "authorization"), "Bearer fw-key");
  EXPECT_EQ(json::parse(request.body), json::parse(R"({
    "model": "accounts/fireworks/models/llama-v3p1-8b-instruct", "temperature": 0.6,
    "top_p": 0.1, "stream": true, "stream_options": {"include_usage": true},
    "reasoning_effort": "medium",
    "messages": [
      {"role": "system", "content": "Be brief."},
      {"role": "user", "content": [
        {"type": "text", "text": "Hi"},
        {"type": "image_url", "image_url": {"url": "data:image/gif;base64,aW1n"}}]},
      {"role": "assistant", "content": "Hello"},
      {"role": "user", "content": [
        {"type": "text", "text": "What now?"},
        {"type": "image_url", "image_url": {"url": "https://x.test/cat.jpg"}},
        {"type": "image_url", "image_url": {"url": "data:image/webp;base64,cG5n"}}]}]})"));

  // Cache counts are not Fireworks' to report: all 2,000 prompt tokens are input.
  const entities::LLMCost& cost = *conversation.Cost;
  EXPECT_EQ(cost.InputTokens, 2000);
  EXPECT_EQ(cost.OutputTokens, 100);
  EXPECT_EQ(cost.CacheReadInputTokens, 0);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 0.002F);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 0.0002F);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, 0.0022F);
  EXPECT_EQ(cost.EstimateStatus, "estimated");
}

TEST_F(FireworksProviderTest, DefaultTopPGoesInTheBodyNotTheSettings) {
  server_.Route("POST", "/inference/v1/chat/completions", {StreamReply({"data: [DONE]\n"})});
  // The settings record of a step is the workflow's own: later turns and other readers share it.
  entities::LLMConversation conversation = Conversation();
  const auto shared = conversation.Model->FireworksMetadata;
  const entities::FireworksModelMetadata before = *shared;
  ASSERT_TRUE(Send(conversation));
  EXPECT_FLOAT_EQ(RequestBody()["top_p"].get<float>(), 0.1F);
  EXPECT_EQ(*shared, before);
  EXPECT_EQ(shared->TopP, 0);
  EXPECT_EQ(conversation.Model->FireworksMetadata, shared);

  // A top-p of its own is sent as it is.
  shared->TopP = 0.95F;
  ASSERT_TRUE(Send(conversation));
  EXPECT_EQ(json::parse(server_.Traffic().back().body)["top_p"], 0.95);
}

TEST(FireworksModelNameTest, ShortNamesGetTheAccountPrefix) {
  EXPECT_EQ(fireworksModelName("llama-v3p1-8b-instruct"),
            "accounts/fireworks/models/llama-v3p1-8b-instruct");
  EXPECT_EQ(fireworksModelName("accounts/fireworks/models/qwen3"),
            "accounts/fireworks/models/qwen3");
  EXPECT_EQ(fireworksModelName("accounts/me/models/mine"),
            "accounts/fireworks/models/accounts/me/models/mine");
}

TEST_F(FireworksProviderTest, LinesUpTo64KiB) {
  constexpr std::size_t kLimit = 64 << 10;
  // A chunk line of exactly 64 KiB: its text pads the content to the bound.
  const std::string head = R"(data: {"choices":[{"delta":{"content":")";
  const std::string tail = R"("}}]})";
  const std::string fits = head + std::string(kLimit - head.size() - tail.size(), 'a') + tail;
  ASSERT_EQ(fits.size(), kLimit);
  server_.Route("POST", "/inference/v1/chat/completions",
                {StreamReply({fits + "\n", "data: [DONE]\n"})});
  entities::LLMConversation conversation = Conversation();
  ASSERT_TRUE(Send(conversation));
  EXPECT_EQ(conversation.Response->Response.size(), kLimit - head.size() - tail.size());

  // One byte more ends the turn with a read error, after what came before it was relayed.
  const std::string over = head + std::string(kLimit + 1 - head.size() - tail.size(), 'a') + tail;
  server_.Route("POST", "/inference/v1/chat/completions",
                {StreamReply({Chunk(R"({"content":"Hi"})"), over + "\n", "data: [DONE]\n"})});
  deltas_.clear();
  entities::LLMConversation second = Conversation();
  base::Result<void> result = Send(second);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(kEventLineTooLong));
  EXPECT_EQ(result.error().message(), "event stream line longer than 65536 bytes");
  EXPECT_EQ(deltas_, (Deltas{{StreamDeltaType::Text, "Hi"}}));
  EXPECT_EQ(second.Response, nullptr);
  EXPECT_EQ(second.Cost, nullptr);
}

TEST_F(FireworksProviderTest, Failures) {
  struct Case {
    const char* name;
    testkit::ScriptedResponse reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"refused", JSONReply(R"({"error":"model not found"})", 404),
       R"(HTTP error 404: {"error":"model not found"})"},
      {"status 201", JSONReply("created", 201), "HTTP error 201: created"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Route("POST", "/inference/v1/chat/completions", {c.reply});
    entities::LLMConversation conversation = Conversation();
    base::Result<void> result = Send(conversation);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), c.error);
    EXPECT_EQ(conversation.Response, nullptr);
  }
  entities::LLMConversation bare = Conversation();
  bare.Model->FireworksMetadata = nullptr;
  base::Result<void> result = Send(bare);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Fireworks request needs a prompt and Fireworks model settings");
}

TEST_F(FireworksProviderTest, ListsTheServerlessModels) {
  server_.Route("GET", "/v1/accounts/fireworks/models",
                {JSONReply(R"({"models": [{"name": "accounts/fireworks/models/qwen3",
                                           "supportsServerless": true}]})")});
  FireworksProvider provider("fw-key");
  base::Result<std::vector<api::FireworksModel>> models = provider.GetModels(FastContext());
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 1u);
  EXPECT_EQ((*models)[0].Name, "accounts/fireworks/models/qwen3");
  const auto request = OnlyRequest();
  EXPECT_EQ(Header(request, "authorization"), "Bearer fw-key");
  EXPECT_NE(request.target.find("supports_serverless"), std::string::npos) << request.target;
}

}  // namespace
}  // namespace providers
