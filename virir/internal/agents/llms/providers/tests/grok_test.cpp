#include "virir/internal/agents/llms/providers/grok.h"

#include <gtest/gtest.h>

#include "virir/internal/agents/llms/providers/tests/key_client_fixture.h"
#include "virir/internal/media/resolver.h"

namespace providers {
namespace {

using nlohmann::json;
using testing::Content;
using testing::Image;
using testing::JSONReply;
using testing::Message;

constexpr std::string_view kReply = R"({
  "id": "msg_1", "type": "message", "role": "assistant", "model": "grok-4",
  "content": [{"type": "thinking", "thinking": "hm"}, {"type": "text", "text": "Hello."},
              {"type": "text", "text": "ignored"}],
  "stop_reason": "end_turn", "stop_sequence": null, "unknown": {"deep": [1, 2]},
  "usage": {"input_tokens": 1500, "cache_creation_input_tokens": 0,
            "cache_read_input_tokens": 1000, "output_tokens": 500}})";

class GrokProviderTest : public testing::KeyClientTest {
 protected:
  GrokProviderTest() : KeyClientTest("XAI_BASE_URL") {}

  base::Result<void> Send(entities::LLMConversation& conversation,
                          const std::vector<entities::ChatMessage>& history = {}) {
    GrokProvider provider("xai-key");
    return provider.HandleGrokRequest(FastContext(), history, conversation, nullptr, nullptr);
  }

  static entities::LLMConversation Conversation() {
    return testing::Conversation(&entities::ModelMetadataRefs::GrokMetadata, "grok-4");
  }
};

TEST_F(GrokProviderTest, SendsTheTurnAndReadsTheWholeReply) {
  server_.Route("POST", "/v1/messages", {JSONReply(std::string(kReply))});
  entities::LLMConversation conversation = Conversation();
  conversation.Model->GrokMetadata->ReasoningEffort = "high";
  conversation.Model->GrokMetadata->Temperature = 0.5F;
  conversation.Model->GrokMetadata->TopP = 0.9F;
  const std::vector<entities::ChatMessage> history = {
      Message("user", "Hi", Content({Image("https://x.test/a.png")})),
      Message("virir", "Hello", Content({Image("https://x.test/b.png")})),
      Message("system", "dropped"),
  };
  ASSERT_TRUE(Send(conversation, history));

  const auto request = OnlyRequest();
  EXPECT_EQ(Header(request, "authorization"), "Bearer xai-key");
  EXPECT_EQ(Header(request, "content-type"), "application/json");
  EXPECT_EQ(json::parse(request.body), json::parse(R"({
    "model": "grok-4", "max_tokens": 8000, "system": "Be brief.", "reasoning_effort": "high",
    "messages": [
      {"role": "user", "content": [
        {"type": "text", "text": "Hi"},
        {"type": "image", "source": {"type": "url", "url": "https://x.test/a.png"}}]},
      {"role": "assistant", "content": "Hello"},
      {"role": "user", "content": "What now?"}]})"));

  ASSERT_NE(conversation.Response, nullptr);
  EXPECT_EQ(conversation.Response->Response, "Hello.");
  EXPECT_EQ(conversation.Response->Thinking, "");
  ASSERT_NE(conversation.Cost, nullptr);
  const entities::LLMCost& cost = *conversation.Cost;
  EXPECT_EQ(cost.InputTokens, 1500);
  EXPECT_EQ(cost.OutputTokens, 500);
  EXPECT_EQ(cost.CacheReadInputTokens, 1000);
  // 500 uncached at $1/M and 1,000 cached at $0.10/M; 500 out at $2/M.
  EXPECT_FLOAT_EQ(cost.CacheReadInputCostUSD, 0.0001F);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 0.0005F + 0.0001F);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 0.001F);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, 0.0016F);
  EXPECT_EQ(cost.EstimateStatus, "estimated");
  ASSERT_EQ(cost.LineItems.size(), 3u);
  EXPECT_EQ(cost.LineItems[0].SKU, "model.input");
  EXPECT_EQ(cost.LineItems[0].Quantity, 500);
  EXPECT_EQ(cost.LineItems[0].BillingModel, "grok-4");
}

TEST_F(GrokProviderTest, CostsWithoutCacheCountsOrCatalogue) {
  // Without cache costs the whole input is priced as input; without a catalogue model nothing
  // is priced.
  const GrokUsage usage{.InputTokens = 2000,
                        .CacheCreationInputTokens = 0,
                        .CacheReadInputTokens = 0,
                        .OutputTokens = 10};
  const entities::Ref<entities::Model> model = testing::PricedModel("grok-4");
  const entities::LLMCost priced = grokCost(usage, model.get());
  EXPECT_FLOAT_EQ(priced.InputCostUSD, 0.002F);
  EXPECT_FLOAT_EQ(priced.TotalCostUSD, 0.002F + 0.00002F);
  const entities::LLMCost unpriced = grokCost(usage, nullptr);
  EXPECT_EQ(unpriced.TotalCostUSD, 0);
  EXPECT_EQ(unpriced.EstimateStatus, "unavailable");
  // Cache writes fall back to the input price (factor 1) and count inside the input.
  const entities::LLMCost written = grokCost({.InputTokens = 1000,
                                              .CacheCreationInputTokens = 400,
                                              .CacheReadInputTokens = 0,
                                              .OutputTokens = 0},
                                             model.get());
  EXPECT_FLOAT_EQ(written.CacheCreationInputCostUSD, 0.0004F);
  EXPECT_FLOAT_EQ(written.InputCostUSD, 0.001F);
}

TEST_F(GrokProviderTest, FailuresLeaveTheConversationAlone) {
  struct Case {
    const char* name;
    testkit::ScriptedResponse reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no content blocks", JSONReply(R"({"content": [], "usage": {}})"),
       "empty response from Grok"},
      {"status 201", JSONReply(R"({"content": [{"type":"text","text":"x"}]})", 201),
       R"(HTTP error 201: {"content": [{"type":"text","text":"x"}]})"},
      {"refused", JSONReply(R"({"error": "bad model"})", 400),
       R"(HTTP error 400: {"error": "bad model"})"},
      {"not JSON", JSONReply("<html>"), "failed to parse response: "},
      {"wrong type", JSONReply(R"({"content": "text"})"), "failed to parse response: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Route("POST", "/v1/messages", {c.reply});
    entities::LLMConversation conversation = Conversation();
    base::Result<void> result = Send(conversation);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with(c.error)) << result.error().message();
    EXPECT_EQ(conversation.Response, nullptr);
    EXPECT_EQ(conversation.Cost, nullptr);
  }
}

TEST_F(GrokProviderTest, OnlyTextBlocksMakeTheAnswer) {
  server_.Route("POST", "/v1/messages",
                {JSONReply(R"({"content": [{"type": "thinking", "thinking": "hm"}]})")});
  entities::LLMConversation conversation = Conversation();
  ASSERT_TRUE(Send(conversation));
  EXPECT_EQ(conversation.Response->Response, "");
}

TEST_F(GrokProviderTest, ConversationsWithoutGrokSettingsAreRefused) {
  entities::LLMConversation conversation = Conversation();
  conversation.Model->GrokMetadata = nullptr;
  conversation.Model->GroqMetadata = std::make_shared<entities::GroqModelMetadata>();
  base::Result<void> result = Send(conversation);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Grok request needs a prompt and Grok model settings");
  EXPECT_TRUE(server_.Traffic().empty());
}

TEST_F(GrokProviderTest, UnreachableServer) {
  testkit::ScopedEnv gone("XAI_BASE_URL", "http://127.0.0.1:1");
  entities::LLMConversation conversation = Conversation();
  base::Result<void> result = Send(conversation);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("failed to make request: "))
      << result.error().message();
}

TEST(GrokContentTest, ImagesBecomeBlocksInOrder) {
  media::Resolver failing(nullptr);  // every media id fails to resolve
  struct Case {
    const char* name;
    entities::Ref<entities::MultimodalContent> content;
    json expected;
  };
  const std::vector<Case> cases = {
      {"no attachments", nullptr, "look"},
      {"only PDFs", Content({testing::PDF("https://x.test/a.pdf")}), "look"},
      {"URL first, a failed media id skipped",
       Content({Image("https://x.test/a.png"), Image("", "media-1")}),
       json::parse(R"([{"type": "text", "text": "look"},
          {"type": "image", "source": {"type": "url", "url": "https://x.test/a.png"}}])")},
      {"a URL wins over inline bytes", Content({Image("https://x.test/a.png", "", "img")}),
       json::parse(R"([{"type": "text", "text": "look"},
          {"type": "image", "source": {"type": "url", "url": "https://x.test/a.png"}}])")},
      {"inline bytes", Content({Image("", "", "img", ""), Image("", "", "", "")}),
       json::parse(R"([{"type": "text", "text": "look"},
          {"type": "image", "source": {"type": "base64", "media_type": "image/png",
                                       "data": "aW1n"}}])")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(grokMessageContent(base::Context(), "look", c.content.get(), &failing), c.expected);
  }
  EXPECT_FALSE(grokImageBlock(base::Context(), nullptr, &failing));
  // Without a resolver a media id gives no block.
  EXPECT_FALSE(grokImageBlock(base::Context(), Image("", "media-1").get(), nullptr));
}

TEST_F(GrokProviderTest, ListsTheAccountsModels) {
  server_.Route("GET", "/v1/models", {JSONReply(R"({"object": "list", "data": [
                    {"id": "grok-4", "object": "model", "created": 1700000000, "owned_by": "xai"},
                    {"id": "grok-3", "object": "model", "created": 1600000000, "owned_by": "xai"}]})")});
  GrokProvider provider("xai-key");
  base::Result<std::vector<GrokModel>> models = provider.GetModels(FastContext());
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 2u);
  EXPECT_EQ((*models)[1].ID, "grok-3");
  EXPECT_EQ((*models)[0].Created, 1700000000);
  EXPECT_EQ(Header(OnlyRequest(), "authorization"), "Bearer xai-key");

  server_.Route("GET", "/v1/models", {JSONReply("nope", 403)});
  models = provider.GetModels(FastContext());
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error().message(), "HTTP error 403: nope");
}

}  // namespace
}  // namespace providers
