#include "virir/internal/agents/llms/providers/anthropic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/context.h"
#include "testkit/fake_provider_server.h"
#include "testkit/scoped_env.h"
#include "virir/internal/agents/llms/providers/errors.h"

namespace providers {
namespace {

using std::chrono_literals::operator""ms;

const std::string kStart = testkit::SseEvent(
    R"({"type":"message_start","message":{"id":"msg_1","type":"message","role":"assistant","content":[],"usage":{"input_tokens":1000,"output_tokens":1,"cache_creation_input_tokens":300,"cache_read_input_tokens":200}}})",
    "message_start");
const std::string kStop = testkit::SseEvent(R"({"type":"message_stop"})", "message_stop");

std::string BlockStart(int index, const std::string& block) {
  return testkit::SseEvent(R"({"type":"content_block_start","index":)" + std::to_string(index) +
                               R"(,"content_block":)" + block + "}",
                           "content_block_start");
}
std::string TextDelta(int index, const std::string& text) {
  return testkit::SseEvent(R"({"type":"content_block_delta","index":)" + std::to_string(index) +
                               R"(,"delta":{"type":"text_delta","text":")" + text + R"("}})",
                           "content_block_delta");
}
std::string ThinkingDelta(int index, const std::string& text) {
  return testkit::SseEvent(R"({"type":"content_block_delta","index":)" + std::to_string(index) +
                               R"(,"delta":{"type":"thinking_delta","thinking":")" + text +
                               R"("}})",
                           "content_block_delta");
}

testkit::ScriptedResponse Stream(std::vector<std::string> events) {
  testkit::ScriptedResponse response;
  response.headers = {{"Content-Type", "text/event-stream"}};
  for (std::string& event : events) {
    response.pieces.push_back(testkit::TimedPiece{std::move(event), 5ms});
  }
  return response;
}

entities::LLMConversation Conversation() {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = "What now?";
  conversation.Prompt->SystemPromptContent = "Be brief.";
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
  conversation.Model->AnthropicMetadata->RawModelName = "claude-test";
  auto model = std::make_shared<entities::Model>();
  model->RawModelName = "claude-test";
  model->Pricing = std::make_shared<entities::ModelPricing>();
  entities::ModelTokenPriceTier tier;
  tier.Input = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{1'000'000'000, 1'000'000});  // $1 / M
  tier.Output = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{2'000'000'000, 1'000'000});  // $2 / M
  model->Pricing->TokenTiers.push_back(tier);
  conversation.Model->Model = model;
  return conversation;
}

class AnthropicProviderTest : public ::testing::Test {
 protected:
  AnthropicProviderTest() : env_("ANTHROPIC_BASE_URL", (server_.Url() + "//").c_str()) {}

  // A context on a clock 1000 times faster than real time: the 600 s limit is 0.6 s.
  static base::Context FastContext() {
    return base::Context(std::make_shared<base::ScaledClock>(1000));
  }

  testkit::FakeProviderServer server_;
  testkit::ScopedEnv env_;
};

TEST_F(AnthropicProviderTest, StreamsDeltasAndFillsResponseAndCost) {
  server_.Route(
      "POST", "/v1/messages",
      {Stream(
          {": keep-alive\n\n", kStart, BlockStart(0, R"({"type":"thinking","thinking":""})"),
           ThinkingDelta(0, "Let me "), ThinkingDelta(0, "see."),
           BlockStart(1, R"({"type":"text","text":""})"), TextDelta(1, "Hello"),
           testkit::SseEvent(R"({"type":"ping"})", "ping"), TextDelta(1, ", you."),
           testkit::SseEvent(
               R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":500}})",
               "message_delta"),
           kStop})});
  const std::unique_ptr<AnthropicProvider> provider = NewAnthropicProvider("  sk-test \n");
  EXPECT_EQ(provider->base_url(), server_.Url("/v1"));

  std::vector<std::pair<StreamDeltaType, std::string>> deltas;
  const DeltaCallback on_delta = [&](const StreamDelta& delta) {
    deltas.emplace_back(delta.Type, delta.Text);
  };
  entities::LLMConversation conversation = Conversation();
  const std::vector<entities::ChatMessage> history;
  base::Result<void> result = provider->HandleAnthropicRequestWithCache(
      base::Context(), history, conversation, nullptr, on_delta, nullptr);
  ASSERT_TRUE(result) << result.error().message();

  EXPECT_EQ(deltas, (std::vector<std::pair<StreamDeltaType, std::string>>{
                        {StreamDeltaType::Thinking, "Let me "},
                        {StreamDeltaType::Thinking, "see."},
                        {StreamDeltaType::Text, "Hello"},
                        {StreamDeltaType::Text, ", you."}}));
  ASSERT_NE(conversation.Response, nullptr);
  EXPECT_EQ(conversation.Response->Response, "Hello, you.");
  EXPECT_EQ(conversation.Response->Thinking, "Let me see.");
  ASSERT_NE(conversation.Cost, nullptr);
  EXPECT_EQ(conversation.Cost->InputTokens, 1'500);
  EXPECT_EQ(conversation.Cost->OutputTokens, 500);
  EXPECT_EQ(conversation.Cost->CacheCreationInputTokens, 300);
  EXPECT_EQ(conversation.Cost->CacheReadInputTokens, 200);
  // 1,000 input at $1/M, 300 written at 1.25 × that, 200 read at 0.1 × that; 500 out at $2/M.
  EXPECT_FLOAT_EQ(conversation.Cost->InputCostUSD, 0.001F + 0.000375F + 0.00002F);
  EXPECT_FLOAT_EQ(conversation.Cost->OutputCostUSD, 0.001F);
  EXPECT_EQ(conversation.Cost->EstimateStatus, "estimated");

  const std::vector<testkit::FakeProviderServer::Exchange> traffic = server_.Traffic();
  ASSERT_EQ(traffic.size(), 1u);
  const auto header = [&](const std::string& name) {
    auto found = traffic[0].headers.find(name);
    return found == traffic[0].headers.end() ? std::string("<none>") : found->second;
  };
  EXPECT_EQ(header("x-api-key"), "sk-test");
  EXPECT_EQ(header("anthropic-version"), "2023-06-01");
  EXPECT_EQ(header("accept"), "text/event-stream");
  EXPECT_EQ(header("content-type"), "application/json");
  EXPECT_EQ(header("user-agent"), "vivezidi/1.0");
  const nlohmann::json body = nlohmann::json::parse(traffic[0].body);
  EXPECT_EQ(body["model"], "claude-test");
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["system"][0]["text"], "Be brief.");
  EXPECT_EQ(body["messages"].back()["content"][0]["text"], "What now?");
}

TEST_F(AnthropicProviderTest, FailuresKeepTheEarlierResult) {
  struct Case {
    const char* name;
    testkit::ScriptedResponse response;
    std::string error;  // the whole text, or its beginning when `prefix`
    bool prefix = false;
  };
  testkit::ScriptedResponse refused;
  refused.status = 400;
  refused.chunked = false;
  refused.pieces = {{R"({"type":"error","error":{"type":"invalid_request_error"}})"}};
  testkit::ScriptedResponse cut = Stream({kStart, BlockStart(0, R"({"type":"text","text":""})")});
  cut.cut = true;
  const std::vector<Case> cases = {
      {"refused", refused,
       R"(provider request failed (HTTP 400): {"type":"error","error":{"type":"invalid_request_error"}})"},
      {"ends before message_stop", Stream({kStart, TextDelta(0, "partial")}),
       "Anthropic stream failed: unexpected EOF"},
      {"stop without start", Stream({kStop}), "Anthropic stream ended without message_start"},
      {"error event",
       Stream({kStart,
               testkit::SseEvent(
                   R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
                   "error")}),
       "Anthropic stream error (overloaded_error): Overloaded"},
      {"event that is not JSON", Stream({kStart, testkit::SseEvent("{oops")}), "", false},
      {"connection cut mid-stream", cut, "Anthropic stream failed: ", true},
  };
  const std::unique_ptr<AnthropicProvider> provider = NewAnthropicProvider("k");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Route("POST", "/v1/messages", {c.response});
    entities::LLMConversation conversation = Conversation();
    const auto earlier = std::make_shared<entities::LLMResponse>();
    earlier->Response = "earlier";
    conversation.Response = earlier;
    std::vector<std::string> texts;
    const DeltaCallback on_delta = [&](const StreamDelta& delta) { texts.push_back(delta.Text); };
    base::Result<void> result = provider->HandleAnthropicRequestWithCache(
        base::Context(), {}, conversation, nullptr, on_delta, nullptr);
    ASSERT_FALSE(result);
    if (c.prefix) {
      EXPECT_TRUE(result.error().message().starts_with(c.error)) << result.error().message();
    } else if (!c.error.empty()) {
      EXPECT_EQ(result.error().message(), c.error);
    }
    EXPECT_EQ(conversation.Response, earlier);
    EXPECT_EQ(conversation.Cost, nullptr);
  }
}

TEST_F(AnthropicProviderTest, UnexpectedEndIsOfItsKind) {
  server_.Route("POST", "/v1/messages", {Stream({kStart})});
  entities::LLMConversation conversation = Conversation();
  base::Result<void> result = NewAnthropicProvider("k")->HandleAnthropicRequestWithCache(
      base::Context(), {}, conversation, nullptr, {}, nullptr);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(ErrUnexpectedEOF));
}

TEST_F(AnthropicProviderTest, SilentStreamEndsAtTheLimitWithItsCause) {
  testkit::ScriptedResponse silent = Stream({kStart});
  silent.hang = true;
  server_.Route("POST", "/v1/messages", {silent});
  entities::LLMConversation conversation = Conversation();
  base::Result<void> result = NewAnthropicProvider("k")->HandleAnthropicRequestWithCache(
      FastContext(), {}, conversation, nullptr, {}, nullptr);
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(base::kDeadlineExceeded)) << result.error().message();
  EXPECT_EQ(result.error().message(), "context deadline exceeded");
}

TEST_F(AnthropicProviderTest, CallerCancellationReturnsItsCause) {
  testkit::ScriptedResponse silent = Stream({kStart});
  silent.hang = true;
  server_.Route("POST", "/v1/messages", {silent});
  static constexpr base::ErrorKind kStopped{"stopped by the user"};
  auto [ctx, cancel] = base::Context().WithCancelCause();
  // Cancels once the server has seen the request.
  std::thread canceller([&, cancel = cancel] {
    while (server_.Traffic().empty()) std::this_thread::sleep_for(1ms);
    cancel(base::Error(kStopped, "stopped by the user"));
  });
  entities::LLMConversation conversation = Conversation();
  base::Result<void> result = NewAnthropicProvider("k")->HandleAnthropicRequestWithCache(
      ctx, {}, conversation, nullptr, {}, nullptr);
  canceller.join();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(kStopped)) << result.error().message();
}

TEST_F(AnthropicProviderTest, MissingModelSettingsFailWithoutARequest) {
  entities::LLMConversation conversation = Conversation();
  conversation.Model->AnthropicMetadata = nullptr;
  base::Result<void> result = NewAnthropicProvider("k")->HandleAnthropicRequestWithCache(
      base::Context(), {}, conversation, nullptr, {}, nullptr);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "Anthropic request needs Anthropic model settings");
  EXPECT_TRUE(server_.Traffic().empty());
}

TEST_F(AnthropicProviderTest, GetModels) {
  testkit::ScriptedResponse list;
  list.chunked = false;
  list.pieces = {
      {R"({"data":[{"type":"model","id":"claude-a","display_name":"Claude A","created_at":"2025-01-01T00:00:00Z"},{"id":"claude-b","display_name":"Claude B","created_at":""}],"has_more":false})"}};
  server_.Route("GET", "/v1/models", {list});
  const std::unique_ptr<AnthropicProvider> provider = NewAnthropicProvider("k");
  base::Result<std::vector<AnthropicModel>> models = provider->GetModels(base::Context(), 5);
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 2u);
  EXPECT_EQ((*models)[0].id, "claude-a");
  EXPECT_EQ((*models)[0].display_name, "Claude A");
  EXPECT_EQ((*models)[0].created_at, "2025-01-01T00:00:00Z");
  const auto traffic = server_.Traffic();
  ASSERT_EQ(traffic.size(), 1u);
  EXPECT_EQ(traffic[0].target, "/v1/models?limit=5");
  EXPECT_EQ(traffic[0].headers.find("x-api-key")->second, "k");
  EXPECT_EQ(traffic[0].headers.find("anthropic-version")->second, "2023-06-01");

  testkit::ScriptedResponse denied;
  denied.status = 401;
  denied.chunked = false;
  denied.pieces = {{"no"}};
  server_.Route("GET", "/v1/models", {denied});
  models = provider->GetModels(base::Context(), 0);
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error().message(),
            "failed to list Anthropic models: provider request failed (HTTP 401): no");
  EXPECT_EQ(server_.Traffic().back().target, "/v1/models");
}

}  // namespace
}  // namespace providers
