#include "virir/internal/agents/llms/providers/openai.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "testkit/fake_provider_server.h"
#include "testkit/scoped_env.h"
#include "virir/internal/agents/llms/providers/openai_responses.h"
#include "virir/internal/config/credential_channel.h"
#include "virir/internal/config/credentials.h"
#include "virir/internal/config/tests/pipes.h"
#include "virir/internal/entities/time.h"

namespace providers {
namespace {

using namespace std::chrono_literals;
using testkit::ScriptedResponse;
using testkit::SseEvent;
using testkit::TimedPiece;

constexpr std::string_view kPath = "/v1/responses";

// A completed response with one answer message and one web search.
std::string Completed(std::string_view text = "Hello") {
  nlohmann::json response = {
      {"id", "resp_1"},
      {"output",
       {{{"type", "web_search_call"}, {"id", "ws_1"}, {"action", {{"type", "search"}}}},
        {{"type", "message"},
         {"role", "assistant"},
         {"content", {{{"type", "output_text"}, {"text", text}}}}}}},
      {"usage",
       {{"input_tokens", 100},
        {"output_tokens", 20},
        {"input_tokens_details", {{"cached_tokens", 40}}}}},
  };
  return nlohmann::json{{"type", "response.completed"}, {"response", response}}.dump();
}

std::string TextDelta(std::string_view text) {
  return nlohmann::json{{"type", "response.output_text.delta"}, {"delta", text}}.dump();
}

ScriptedResponse Events(std::vector<TimedPiece> pieces) {
  ScriptedResponse response;
  response.headers = {{"Content-Type", "text/event-stream"}};
  response.pieces = std::move(pieces);
  return response;
}

// Silent after its head until the client goes away.
ScriptedResponse Silent() {
  ScriptedResponse response = Events({});
  response.hang = true;
  return response;
}

entities::Ref<entities::ModelPriceRate> Rate(std::int64_t nano) {
  return std::make_shared<entities::ModelPriceRate>(entities::ModelPriceRate{nano, 1'000'000});
}

// "gpt-5" at $1 / M input, $0.10 / M cached input and $10 / M output tokens.
entities::LLMConversation Conversation(std::int32_t credential_source = 0, bool web_search = true) {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = "hi";
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->OpenAIMetadata = std::make_shared<entities::OpenAIModelMetadata>();
  conversation.Model->OpenAIMetadata->RawModelName = "gpt-5";
  conversation.Model->OpenAIMetadata->CredentialSource = credential_source;
  conversation.Model->OpenAIMetadata->UseWebSearch = web_search;
  auto model = std::make_shared<entities::Model>();
  model->Pricing = std::make_shared<entities::ModelPricing>();
  entities::ModelTokenPriceTier tier;
  tier.Input = Rate(1'000'000'000);
  tier.CachedInput = Rate(100'000'000);
  tier.Output = Rate(10'000'000'000);
  model->Pricing->TokenTiers.push_back(tier);
  conversation.Model->Model = model;
  return conversation;
}

std::string Rfc3339(std::chrono::seconds from_now) {
  const entities::Time now = entities::Time::Now();
  return entities::FormatRfc3339(entities::Time::FromUnix(now.UnixSeconds() + from_now.count()))
      .value();
}

class OpenAIProviderTest : public ::testing::Test {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

  std::unique_ptr<OpenAIProvider> Provider(std::string_view key = "sk-test",
                                           std::string_view token = "",
                                           std::string_view expires_at = "",
                                           RefreshSubscriptionFunc refresh = nullptr) {
    return NewOpenAIProvider(key, token, expires_at, std::move(refresh));
  }

  base::Result<void> Send(OpenAIProvider& provider, entities::LLMConversation& conversation,
                          const base::Context& ctx) {
    const std::vector<entities::ChatMessage> history;
    return provider.HandleOpenAIRequestWithStreaming(
        ctx, history, conversation, nullptr,
        [this](const StreamDelta& delta) {
          std::lock_guard lock(mu_);
          deltas_.push_back(std::to_string(static_cast<int>(delta.Type)) + ":" + delta.Text);
        },
        nullptr, nullptr, nullptr);
  }

  std::vector<testkit::FakeProviderServer::Exchange> Posts() const {
    std::vector<testkit::FakeProviderServer::Exchange> posts;
    for (auto& exchange : server_.Traffic()) {
      if (!exchange.websocket && exchange.method == "POST") posts.push_back(exchange);
    }
    return posts;
  }

  std::vector<testkit::FakeProviderServer::Exchange> WebSockets() const {
    std::vector<testkit::FakeProviderServer::Exchange> sockets;
    for (auto& exchange : server_.Traffic()) {
      if (exchange.websocket) sockets.push_back(exchange);
    }
    return sockets;
  }

  static std::string Header(const testkit::FakeProviderServer::Exchange& exchange,
                            const std::string& name) {
    const auto found = exchange.headers.find(name);
    return found == exchange.headers.end() ? "<none>" : found->second;
  }

  testkit::FakeProviderServer server_;
  testkit::ScopedEnv base_url_{"OPENAI_BASE_URL", (server_.Url("/v1") + "/ ").c_str()};
  testkit::ScopedEnv org_{"OPENAI_ORG_ID", "org-7"};
  testkit::ScopedEnv project_{"OPENAI_PROJECT_ID", nullptr};
  testkit::ScopedEnv custom_{"OPENAI_CUSTOM_HEADERS", nullptr};
  std::mutex mu_;
  std::vector<std::string> deltas_;
  // 100 s of the context's clock pass in one real second.
  base::Context scaled_{std::make_shared<base::ScaledClock>(100.0)};
  // 1,000 s pass in one real second: for waits that nothing paces.
  base::Context fast_{std::make_shared<base::ScaledClock>(1000.0)};
};

TEST_F(OpenAIProviderTest, RefusedWebSocketFallsBackToEventsWithTheBaseAddressAndHeaders) {
  ScriptedResponse refused;
  refused.status = 403;
  refused.pieces = {{"not for you"}};
  refused.chunked = false;
  server_.RefuseWebSocket(std::string(kPath), refused);
  server_.Route(
      "POST", std::string(kPath),
      {Events(
          {{SseEvent(TextDelta("Hel"))}, {SseEvent(TextDelta("lo"))}, {SseEvent(Completed())}})});
  auto provider = Provider();
  auto conversation = Conversation();
  auto sent = Send(*provider, conversation, base::Context());
  ASSERT_TRUE(sent) << sent.error().message();

  // The handshake went to the configured address, with the key and the default fields.
  const auto sockets = WebSockets();
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(Header(sockets[0], "authorization"), "Bearer sk-test");
  EXPECT_EQ(Header(sockets[0], "openai-organization"), "org-7");
  EXPECT_EQ(Header(sockets[0], "user-agent"), "vivezidi/1.0");

  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(Header(posts[0], "authorization"), "Bearer sk-test");
  EXPECT_EQ(Header(posts[0], "openai-organization"), "org-7");
  EXPECT_EQ(Header(posts[0], "accept"), "text/event-stream");
  const auto body = nlohmann::json::parse(posts[0].body);
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["model"], "gpt-5");
  EXPECT_FALSE(body.contains("type"));

  EXPECT_EQ(deltas_, (std::vector<std::string>{"0:Hel", "0:lo"}));
  ASSERT_TRUE(conversation.Response);
  EXPECT_EQ(conversation.Response->Response, "Hello");
  EXPECT_EQ(conversation.Response->OpenAIModel, "gpt-5");
  EXPECT_EQ(conversation.Response->OpenAIOutputItems.size(), 2u);
  ASSERT_TRUE(conversation.Cost);
  const entities::LLMCost& cost = *conversation.Cost;
  EXPECT_EQ(cost.InputTokens, 100);
  EXPECT_EQ(cost.CacheReadInputTokens, 40);
  EXPECT_EQ(cost.OutputTokens, 20);
  EXPECT_FLOAT_EQ(cost.CacheReadInputCostUSD, 40 * 1e-7F);
  EXPECT_FLOAT_EQ(cost.InputCostUSD, 60 * 1e-6F + 40 * 1e-7F);
  EXPECT_FLOAT_EQ(cost.OutputCostUSD, 20 * 1e-5F);
  EXPECT_FLOAT_EQ(cost.TotalCostUSD, cost.InputCostUSD + cost.OutputCostUSD);
  // The web search has no meter price: priced tokens, one unpriced usage.
  EXPECT_EQ(cost.EstimateStatus, "partially_estimated");
  ASSERT_EQ(cost.LineItems.size(), 4u);
  EXPECT_EQ(cost.LineItems[3].SKU, "openai.web_search");
  EXPECT_EQ(cost.LineItems[3].Quantity, 1);
  EXPECT_EQ(cost.LineItems[3].EstimateStatus, "unavailable");
}

TEST_F(OpenAIProviderTest, IdleAttemptsAreRepeatedUpToFive) {
  ScriptedResponse refused;
  refused.status = 503;
  server_.RefuseWebSocket(std::string(kPath), refused);
  auto provider = Provider();

  // Five silent attempts: the fifth's error.
  server_.Route("POST", std::string(kPath), {Silent()});
  auto conversation = Conversation();
  auto sent = Send(*provider, conversation, fast_);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().Is(kOpenAIStreamIdleTimeout)) << sent.error().message();
  EXPECT_FALSE(sent.error().Is(kOpenAIOutputStarted));
  EXPECT_NE(sent.error().message().find(
                "OpenAI stream idle timeout: no OpenAI stream event received for 2m0s"),
            std::string::npos)
      << sent.error().message();
  EXPECT_EQ(Posts().size(), 5u);
  EXPECT_FALSE(conversation.Response);

  // A silent attempt, then an answer.
  server_.Route("POST", std::string(kPath), {Silent(), Events({{SseEvent(Completed("Hi"))}})});
  sent = Send(*provider, conversation, fast_);
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(conversation.Response->Response, "Hi");
  EXPECT_EQ(Posts().size(), 7u);

  // A refusal is not repeated here.
  ScriptedResponse bad;
  bad.status = 400;
  bad.pieces = {{R"({"error":{"message":"bad"}})"}};
  bad.chunked = false;
  server_.Route("POST", std::string(kPath), {bad});
  sent = Send(*provider, conversation, fast_);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().Is(kProviderHTTPError)) << sent.error().message();
  EXPECT_EQ(Posts().size(), 8u);
}

TEST_F(OpenAIProviderTest, TheWatchdogCountsSilenceNotLength) {
  ScriptedResponse refused;
  refused.status = 403;
  server_.RefuseWebSocket(std::string(kPath), refused);
  auto provider = Provider();

  // An event every 60 s for five minutes is not cut (the limit is 120 s of silence).
  std::vector<TimedPiece> slow;
  for (const char* word : {"a", "b", "c", "d"}) slow.push_back({SseEvent(TextDelta(word)), 600ms});
  slow.push_back({SseEvent(Completed()), 600ms});
  server_.Route("POST", std::string(kPath), {Events(slow)});
  auto conversation = Conversation(0, false);
  auto sent = Send(*provider, conversation, scaled_);
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(conversation.Response->Response, "abcd");

  // Silence after output began: cut after 120 s, marked, and not tried again.
  ScriptedResponse stalls = Events({{SseEvent(TextDelta("par"))}});
  stalls.hang = true;
  server_.Route("POST", std::string(kPath), {stalls});
  sent = Send(*provider, conversation, scaled_);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().Is(kOpenAIOutputStarted)) << sent.error().message();
  EXPECT_TRUE(sent.error().Is(kOpenAIStreamIdleTimeout)) << sent.error().message();
  EXPECT_EQ(Posts().size(), 2u);
  EXPECT_EQ(conversation.Response->Response, "abcd");  // the earlier answer is kept
}

TEST_F(OpenAIProviderTest, WebSocketAnswersAndItsFailureAfterOutputIsFinal) {
  server_.WebSocketRoute(std::string(kPath), [](const std::string& message, std::size_t) {
    const auto request = nlohmann::json::parse(message);
    testkit::WebSocketReply reply;
    if (request["input"].back()["content"] == "cut") {
      reply.frames = {{TextDelta("half")}};
      reply.drop_after = true;
    } else {
      reply.frames = {{TextDelta("over ")}, {TextDelta("socket")}, {Completed("ignored")}};
    }
    return reply;
  });
  auto provider = Provider();
  auto conversation = Conversation(0, false);
  auto sent = Send(*provider, conversation, base::Context());
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(conversation.Response->Response, "over socket");
  const auto sockets = WebSockets();
  ASSERT_FALSE(sockets.empty());
  EXPECT_EQ(Header(sockets[0], "authorization"), "Bearer sk-test");
  EXPECT_EQ(Header(sockets[0], "openai-organization"), "org-7");
  ASSERT_EQ(sockets[0].messages.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(sockets[0].messages[0])["type"], "response.create");

  conversation.Prompt->Prompt = "cut";
  sent = Send(*provider, conversation, base::Context());
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().Is(kOpenAIOutputStarted)) << sent.error().message();
  EXPECT_TRUE(Posts().empty());
  provider->Close();
  provider->Close();
}

TEST_F(OpenAIProviderTest, PrepareParksAWebSocketTheRequestThenUses) {
  server_.WebSocketRoute(std::string(kPath), [](const std::string&, std::size_t) {
    testkit::WebSocketReply reply;
    reply.frames = {{TextDelta("warm")}, {Completed()}};
    return reply;
  });
  auto subscription = Conversation(entities::kCredentialSourceSubscription);
  auto prepared = Provider()->Prepare(base::Context(), subscription);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().message(),
            "ChatGPT subscription is not connected; connect it in direri on your Mac");
  auto conversation = Conversation(0, false);
  prepared = Provider("")->Prepare(base::Context(), conversation);
  ASSERT_FALSE(prepared);
  EXPECT_EQ(prepared.error().message(),
            "OpenAI API key is not configured; set it up in direri on your Mac");
  EXPECT_EQ(server_.Connections(), 0u);

  auto provider = Provider();
  prepared = provider->Prepare(base::Context(), conversation);
  ASSERT_TRUE(prepared) << prepared.error().message();
  ASSERT_TRUE(provider->Prepare(base::Context(), conversation));  // one is parked already
  EXPECT_EQ(server_.Connections(), 1u);
  auto sent = Send(*provider, conversation, base::Context());
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(conversation.Response->Response, "warm");
  EXPECT_EQ(server_.Connections(), 1u);
  const auto sockets = WebSockets();
  ASSERT_EQ(sockets.size(), 1u);
  EXPECT_EQ(Header(sockets[0], "authorization"), "Bearer sk-test");
  EXPECT_EQ(sockets[0].messages.size(), 1u);
  provider->Close();
}

TEST_F(OpenAIProviderTest, SubscriptionTwinCredentials) {
  ScriptedResponse refused;
  refused.status = 403;
  server_.RefuseWebSocket(std::string(kPath), refused);
  server_.Route("POST", std::string(kPath), {Events({{SseEvent(Completed())}})});

  // No token: the subscription is not connected and nothing is sent.
  auto conversation = Conversation(entities::kCredentialSourceSubscription);
  auto sent = Send(*Provider(), conversation, base::Context());
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(),
            "ChatGPT subscription is not connected; connect it in direri on your Mac");
  // No key for the API.
  auto api = Conversation();
  sent = Send(*Provider(" ", "tok"), api, base::Context());
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(),
            "OpenAI API key is not configured; set it up in direri on your Mac");
  EXPECT_TRUE(server_.Traffic().empty());

  const auto failing = [](const base::Context&) -> base::Result<SubscriptionToken> {
    return base::Fail("no app");
  };
  // 100 s left and a failing refresh: the old token is still used, and costs nothing.
  sent = Send(*Provider("sk-test", " old-token ", Rfc3339(100s), failing), conversation,
              base::Context());
  ASSERT_TRUE(sent) << sent.error().message();
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(Header(Posts()[0], "authorization"), "Bearer old-token");
  EXPECT_EQ(conversation.Cost->TotalCostUSD, 0);
  EXPECT_EQ(conversation.Cost->InputCostUSD, 0);
  EXPECT_EQ(conversation.Cost->EstimateStatus, "unavailable");
  EXPECT_TRUE(conversation.Cost->LineItems.empty());
  EXPECT_EQ(conversation.Cost->InputTokens, 100);

  // Expired and a failing refresh.
  sent = Send(*Provider("sk-test", "old-token", Rfc3339(-10s), failing), conversation,
              base::Context());
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(),
            "ChatGPT connection has expired and could not be refreshed; reconnect ChatGPT in "
            "direri on your Mac");
  EXPECT_EQ(Posts().size(), 1u);
}

TEST_F(OpenAIProviderTest, SubscriptionTwinRefreshesThroughTheCredentialChannel) {
  ScriptedResponse refused;
  refused.status = 403;
  server_.RefuseWebSocket(std::string(kPath), refused);
  server_.Route("POST", std::string(kPath), {Events({{SseEvent(Completed())}})});

  config_test::Pipe output;
  config_test::Pipe input;
  config::CredentialChannel channel(output.write_fd());
  channel.Listen(config::LineReader(input.ReleaseRead()));
  std::atomic<int> refreshes = 0;
  const RefreshSubscriptionFunc refresh =
      [&](const base::Context& ctx) -> base::Result<SubscriptionToken> {
    ++refreshes;
    auto credentials = config::RequestOpenAIChatGPTOAuth(ctx, channel);
    if (!credentials) return std::unexpected(credentials.error());
    return SubscriptionToken{(*credentials)->AccessToken, (*credentials)->ExpiresAt};
  };
  // The desktop app's side: answers the one request with a fresh token.
  const std::string fresh_expiry = Rfc3339(3600s);
  auto app = std::async(std::launch::async, [&] {
    const std::string line = output.NextLine();
    const std::string answer =
        R"({"request":"openAIChatGPTOAuth","openAIChatGPTOAuth":{"accessToken":"new-token",)"
        R"("expiresAt":")" +
        fresh_expiry + "\"}}\n";
    EXPECT_TRUE(input.Write(answer));
    return line;
  });

  auto provider = Provider("sk-test", "old-token", Rfc3339(30s), refresh);
  auto conversation = Conversation(entities::kCredentialSourceSubscription);
  auto sent = Send(*provider, conversation, base::Context());
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(app.get(), "@@direri-credential-request openAIChatGPTOAuth");
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(Header(Posts()[0], "authorization"), "Bearer new-token");

  // The new token is good for an hour: no second refresh.
  sent = Send(*provider, conversation, base::Context());
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(refreshes.load(), 1);
  EXPECT_EQ(Header(Posts()[1], "authorization"), "Bearer new-token");
  // The key is still the main provider's.
  auto api = Conversation();
  ASSERT_TRUE(Send(*provider, api, base::Context()));
  EXPECT_EQ(Header(Posts()[2], "authorization"), "Bearer sk-test");
  provider->Close();
}

}  // namespace
}  // namespace providers
