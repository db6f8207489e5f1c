#include "virir/internal/agents/llms/providers/groq.h"

#include <gtest/gtest.h>

#include "virir/internal/agents/llms/providers/tests/key_client_fixture.h"

namespace providers {
namespace {

using nlohmann::json;
using testing::Content;
using testing::Image;
using testing::JSONReply;
using testing::Message;

class GroqProviderTest : public testing::KeyClientTest {
 protected:
  GroqProviderTest() : KeyClientTest("GROQ_BASE_URL") {}

  base::Result<void> Send(entities::LLMConversation& conversation,
                          const std::vector<entities::ChatMessage>& history = {}) {
    GroqProvider provider("groq-key");
    return provider.HandleGroqRequest(FastContext(), history, conversation, nullptr);
  }

  static entities::LLMConversation Conversation() {
    return testing::Conversation(&entities::ModelMetadataRefs::GroqMetadata, "llama-3.3-70b");
  }
};

TEST_F(GroqProviderTest, SendsTextsOnlyAndReadsAnswerAndReasoning) {
  server_.Route("POST", "/openai/v1/chat/completions",
                {JSONReply(R"({"id": "c1", "object": "chat.completion", "created": 1,
                    "choices": [{"index": 0, "finish_reason": "stop",
                                 "message": {"role": "assistant", "content": "Fine.",
                                             "reasoning": "Think."}},
                                {"index": 1, "message": {"content": "second"}}],
                    "usage": {"prompt_tokens": 1000, "completion_tokens": 100,
                              "total_tokens": 1100}})")});
  entities::LLMConversation conversation = Conversation();
  conversation.Model->GroqMetadata->Temperature = 0.7F;
  conversation.Model->GroqMetadata->TopP = 0.5F;  // never sent
  conversation.Model->GroqMetadata->ReasoningEffort = "low";
  const std::vector<entities::ChatMessage> history = {
      Message("user", "Look", Content({Image("https://x.test/a.png")})),
      Message("virir", "Seen"),
      Message("tool", "dropped"),
  };
  ASSERT_TRUE(Send(conversation, history));

  const auto request = OnlyRequest();
  EXPECT_EQ(Header(request, "authorization"), "Bearer groq-key");
  EXPECT_EQ(Header(request, "content-type"), "application/json");
  EXPECT_EQ(json::parse(request.body), json::parse(R"({
    "stop": null, "model": "llama-3.3-70b", "temperature": 0.7, "max_completion_tokens": 8192,
    "top_p": 1, "stream": false, "reasoning_effort": "low",
    "messages": [{"role": "system", "content": "Be brief."},
                 {"role": "user", "content": "Look"},
                 {"role": "assistant", "content": "Seen"},
                 {"role": "user", "content": "What now?"}]})"));

  EXPECT_EQ(conversation.Response->Response, "Fine.");
  EXPECT_EQ(conversation.Response->Thinking, "Think.");
  const entities::LLMCost& cost = *conversation.Cost;
  EXPECT_EQ(cost.InputTokens, 1000);
  EXPECT_EQ(cost.OutputTokens, 100);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 0.001F);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 0.0002F);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, 0.0012F);
  EXPECT_EQ(cost.CacheReadInputTokens, 0);
  EXPECT_EQ(cost.EstimateStatus, "estimated");
}

TEST_F(GroqProviderTest, WithoutSystemPromptOrEffortTheirKeysStayOut) {
  server_.Route("POST", "/openai/v1/chat/completions",
                {JSONReply(R"({"choices": [{"message": {"content": "ok"}}]})")});
  entities::LLMConversation conversation = Conversation();
  conversation.Prompt->SystemPromptContent.clear();
  ASSERT_TRUE(Send(conversation));
  const json body = RequestBody();
  EXPECT_FALSE(body.contains("reasoning_effort"));
  EXPECT_EQ(body["messages"], json::parse(R"([{"role": "user", "content": "What now?"}])"));
  EXPECT_EQ(body["temperature"], 0);
}

TEST_F(GroqProviderTest, Failures) {
  struct Case {
    const char* name;
    std::vector<testkit::ScriptedResponse> replies;
    std::string error;
    std::size_t attempts;
  };
  const std::vector<Case> cases = {
      {"no choices", {JSONReply(R"({"choices": []})")}, "empty response from Groq", 1},
      {"status 201", {JSONReply("made", 201)}, "HTTP error 201: made", 1},
      {"refused",
       {JSONReply(R"({"error":{"message":"invalid key"}})", 401)},
       R"(HTTP error 401: {"error":{"message":"invalid key"}})",
       1},
      {"busy, then busy again",
       {JSONReply("busy", 503), JSONReply("busy", 503), JSONReply("still busy", 503)},
       "HTTP error 503: still busy",
       3},
      {"busy once, then answered",
       {JSONReply("busy", 429), JSONReply(R"({"choices": [{"message": {"content": "ok"}}]})")},
       "",
       2},
      {"not JSON", {JSONReply("{")}, "failed to parse response: ", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::FakeProviderServer server;
    testkit::ScopedEnv env("GROQ_BASE_URL", server.Url().c_str());
    server.Route("POST", "/openai/v1/chat/completions", c.replies);
    entities::LLMConversation conversation = Conversation();
    base::Result<void> result = Send(conversation);
    EXPECT_EQ(server.Traffic().size(), c.attempts);
    if (c.error.empty()) {
      EXPECT_TRUE(result);
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message().starts_with(c.error)) << result.error().message();
    EXPECT_EQ(conversation.Response, nullptr);
    EXPECT_EQ(conversation.Cost, nullptr);
  }
}

TEST_F(GroqProviderTest, RefusedBodiesAreQuotedUpToABound) {
  const std::string body(kMaxKeyErrorBodyBytes + 100, 'e');
  server_.Route("POST", "/openai/v1/chat/completions", {JSONReply(body, 400)});
  entities::LLMConversation conversation = Conversation();
  base::Result<void> result = Send(conversation);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "HTTP error 400: " + body.substr(0, kMaxKeyErrorBodyBytes));
}

TEST_F(GroqProviderTest, AKeyThatIsNoHeaderValueIsNotSent) {
  entities::LLMConversation conversation = Conversation();
  GroqProvider provider("groq-key\r\nX-Injected: 1");
  base::Result<void> result = provider.HandleGroqRequest(FastContext(), {}, conversation, nullptr);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().message().starts_with("failed to create request: "))
      << result.error().message();
  EXPECT_EQ(result.error().message().find("Injected"), std::string::npos);
  EXPECT_TRUE(server_.Traffic().empty());
}

TEST_F(GroqProviderTest, ListsTheAccountsModels) {
  server_.Route("GET", "/openai/v1/models", {JSONReply(R"({"object": "list", "data": [
                    {"id": "llama", "object": "model", "created": 5, "owned_by": "Meta",
                     "active": true, "context_window": 131072}]})")});
  GroqProvider provider("groq-key");
  base::Result<std::vector<GroqModel>> models = provider.GetModels(FastContext());
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 1u);
  EXPECT_EQ((*models)[0].OwnedBy, "Meta");
  EXPECT_TRUE((*models)[0].Active);
  EXPECT_EQ((*models)[0].ContextWindow, 131072);
}

}  // namespace
}  // namespace providers
