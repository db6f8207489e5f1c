// The manager with the real Anthropic and OpenAI clients against a scripted vendor on loopback:
// the earlier messages are saved first, deltas stream, the response and cost are filled, and a
// vendor failure marks the conversation.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "llm/v1/llm_api.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/fake_provider_server.h"
#include "testkit/scoped_env.h"
#include "virir/internal/agents/llms/manager.h"
#include "virir/internal/config/config.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/networking/zeru/conversations_service.h"

namespace llms {
namespace {

using namespace std::chrono_literals;
using testkit::SseEvent;

class Session : public LLMSessionInfo {
 public:
  std::string GetCurrentHistoryId() const override { return "history-1"; }
  std::string GetLLMWorkingDirectory() const override { return ""; }
  std::vector<entities::ChatMessage> GetSessionStepMessages() const override {
    entities::ChatMessage earlier;
    earlier.Role = "user";
    earlier.Content = "earlier question";
    return {earlier};
  }
  void AppendSessionStepMessages(std::vector<entities::ChatMessage>) override {}
  base::Result<void> RegisterTemporaryPath(std::string_view) override { return {}; }
};

// A catalogue model at $1 / M input and $2 / M output tokens.
entities::LLMConversation Conversation(const std::string& provider, const std::string& name) {
  entities::LLMConversation conversation;
  conversation.ID = "conversation-" + provider;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = "What now?";
  conversation.Model = std::make_shared<entities::LLMModel>();
  auto model = std::make_shared<entities::Model>();
  model->Provider = provider;
  model->RawModelName = name;
  model->Pricing = std::make_shared<entities::ModelPricing>();
  entities::ModelTokenPriceTier tier;
  tier.Input = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{1'000'000'000, 1'000'000});
  tier.Output = std::make_shared<entities::ModelPriceRate>(
      entities::ModelPriceRate{2'000'000'000, 1'000'000});
  model->Pricing->TokenTiers.push_back(tier);
  conversation.Model->Model = model;
  if (provider == "anthropic") {
    conversation.Model->AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
    conversation.Model->AnthropicMetadata->RawModelName = name;
  } else {
    conversation.Model->OpenAIMetadata = std::make_shared<entities::OpenAIModelMetadata>();
    conversation.Model->OpenAIMetadata->RawModelName = name;
  }
  return conversation;
}

testkit::ScriptedResponse EventStream(std::vector<std::string> events) {
  testkit::ScriptedResponse response;
  response.headers = {{"Content-Type", "text/event-stream"}};
  for (std::string& event : events) response.pieces.push_back({std::move(event), 2ms});
  return response;
}

std::vector<std::string> AnthropicEvents() {
  return {
      SseEvent(
          R"({"type":"message_start","message":{"id":"msg_1","usage":{"input_tokens":1000,"output_tokens":1}}})",
          "message_start"),
      SseEvent(
          R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})",
          "content_block_start"),
      SseEvent(
          R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"Hel"}})",
          "content_block_delta"),
      SseEvent(
          R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"lo"}})",
          "content_block_delta"),
      SseEvent(
          R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":500}})",
          "message_delta"),
      SseEvent(R"({"type":"message_stop"})", "message_stop"),
  };
}

std::string OpenAIDelta(std::string_view text) {
  return nlohmann::json{{"type", "response.output_text.delta"}, {"delta", text}}.dump();
}

std::string OpenAICompleted() {
  nlohmann::json response = {
      {"id", "resp_1"},
      {"output",
       {{{"type", "message"},
         {"role", "assistant"},
         {"content", {{{"type", "output_text"}, {"text", "Hello"}}}}}}},
      {"usage", {{"input_tokens", 1000}, {"output_tokens", 500}}},
  };
  return nlohmann::json{{"type", "response.completed"}, {"response", response}}.dump();
}

class ManagerVendorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    api_.Handle("/llm.v1.LLMConversationAPI/SaveConversationContext",
                [this](const google::protobuf::Message& request, google::protobuf::Message& reply) {
                  const auto& save =
                      static_cast<const llm::v1::SaveConversationContextRequest&>(request);
                  static_cast<llm::v1::SaveConversationContextResponse&>(reply).set_length(
                      save.append_at() + save.messages_size());
                  std::lock_guard lock(mu_);
                  saved_.push_back(save.conversation_id() + " after " +
                                   std::to_string(vendor_.Traffic().size()) + " vendor calls");
                  return grpc::Status::OK;
                });
    config_.AnthropicAPIKey = "sk-ant";
    config_.OpenAIAPIKey = "sk-openai";
    auto made =
        NewLLMManager(base::Context(), config_, &session_, nullptr, &conversations_, nullptr);
    ASSERT_TRUE(made) << made.error().message();
    manager_ = std::move(*made);
  }
  void TearDown() override {
    if (manager_) manager_->Close();
  }

  base::Result<void> Send(entities::LLMConversation& conversation) {
    return manager_->SendPrompt(base::Context(), conversation,
                                [this](const providers::StreamDelta& delta) {
                                  std::lock_guard lock(mu_);
                                  deltas_.push_back(delta.Text);
                                });
  }

  testkit::FakeProviderServer vendor_;
  testkit::ScopedEnv anthropic_{"ANTHROPIC_BASE_URL", vendor_.Url().c_str()};
  testkit::ScopedEnv openai_{"OPENAI_BASE_URL", vendor_.Url("/v1").c_str()};
  testkit::FakeApiServer api_;
  zeru::ConversationsService conversations_{
      api_.Connect(),
      std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken))};
  Session session_;
  config::Config config_;
  std::unique_ptr<LLMManager> manager_;
  std::mutex mu_;
  std::vector<std::string> saved_;
  std::vector<std::string> deltas_;
};

TEST_F(ManagerVendorTest, AnthropicStreamsAndIsPriced) {
  vendor_.Route("POST", "/v1/messages", {EventStream(AnthropicEvents())});
  auto conversation = Conversation("anthropic", "claude-test");
  ASSERT_TRUE(Send(conversation));

  EXPECT_EQ(saved_, std::vector<std::string>{"conversation-anthropic after 0 vendor calls"});
  EXPECT_EQ(deltas_, (std::vector<std::string>{"Hel", "lo"}));
  EXPECT_EQ(conversation.Prompt->PreviousMessagesCount, 1);
  ASSERT_NE(conversation.Response, nullptr);
  EXPECT_EQ(conversation.Response->Response, "Hello");
  ASSERT_NE(conversation.Cost, nullptr);
  EXPECT_FLOAT_EQ(conversation.Cost->InputCostUSD, 0.001F);
  EXPECT_FLOAT_EQ(conversation.Cost->OutputCostUSD, 0.001F);
  EXPECT_TRUE(conversation.Status.empty());
  EXPECT_GT(conversation.UpdatedAt, 0);

  const auto traffic = vendor_.Traffic();
  ASSERT_EQ(traffic.size(), 1u);
  EXPECT_EQ(traffic[0].headers.find("x-api-key")->second, "sk-ant");
  EXPECT_NE(traffic[0].body.find("earlier question"), std::string::npos);
}

TEST_F(ManagerVendorTest, OpenAIStreamsOverTheWebSocket) {
  vendor_.WebSocketRoute("/v1/responses", [](const std::string&, std::size_t) {
    testkit::WebSocketReply reply;
    reply.frames = {{OpenAIDelta("Hel"), 2ms}, {OpenAIDelta("lo"), 2ms}, {OpenAICompleted(), 2ms}};
    return reply;
  });
  auto conversation = Conversation("openai", "gpt-test");
  ASSERT_TRUE(Send(conversation));

  EXPECT_EQ(deltas_, (std::vector<std::string>{"Hel", "lo"}));
  ASSERT_NE(conversation.Response, nullptr);
  EXPECT_EQ(conversation.Response->Response, "Hello");
  ASSERT_NE(conversation.Cost, nullptr);
  EXPECT_EQ(conversation.Cost->InputTokens, 1000);
  EXPECT_EQ(conversation.Cost->OutputTokens, 500);
  const auto traffic = vendor_.Traffic();
  ASSERT_EQ(traffic.size(), 1u);
  EXPECT_TRUE(traffic[0].websocket);
  EXPECT_EQ(traffic[0].headers.find("authorization")->second, "Bearer sk-openai");
}

TEST_F(ManagerVendorTest, OpenAIFallsBackToEventsWhenTheWebSocketIsRefused) {
  testkit::ScriptedResponse refused;
  refused.status = 403;
  refused.pieces = {{"no sockets here", 0ms}};
  vendor_.RefuseWebSocket("/v1/responses", refused);
  vendor_.Route("POST", "/v1/responses",
                {EventStream({SseEvent(OpenAIDelta("Hel")), SseEvent(OpenAIDelta("lo")),
                              SseEvent(OpenAICompleted())})});
  auto conversation = Conversation("openai", "gpt-test");
  ASSERT_TRUE(Send(conversation));

  EXPECT_EQ(deltas_, (std::vector<std::string>{"Hel", "lo"}));
  EXPECT_EQ(conversation.Response->Response, "Hello");
  EXPECT_EQ(conversation.Cost->OutputTokens, 500);
}

TEST_F(ManagerVendorTest, AVendorFailureMarksTheConversation) {
  testkit::ScriptedResponse bad;
  bad.status = 400;
  bad.chunked = false;
  bad.pieces = {{R"({"error":{"message":"bad model"}})", 0ms}};
  vendor_.Route("POST", "/v1/messages", {bad});
  auto conversation = Conversation("anthropic", "claude-test");
  base::Result<void> sent = Send(conversation);
  ASSERT_FALSE(sent);
  EXPECT_EQ(conversation.Status, "PROVIDER_API_ERROR");
  EXPECT_EQ(conversation.ErrorMessage, sent.error().message());
  EXPECT_NE(conversation.ErrorMessage.find("HTTP 400"), std::string::npos);
}

}  // namespace
}  // namespace llms
