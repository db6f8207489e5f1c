#include "virir/internal/agents/llms/providers/openai_websocket.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "testkit/fake_provider_server.h"

namespace providers {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;
using namespace std::chrono_literals;

constexpr std::string_view kPath = "/v1/responses";

// Time limits that never end a test unless a test shrinks one.
OpenAIWebSocketPool::Limits Unbounded() {
  OpenAIWebSocketPool::Limits limits;
  limits.exchange = std::chrono::seconds(100'000'000);
  limits.handshake = std::chrono::seconds(100'000'000);
  limits.idle_frame = std::chrono::seconds(100'000'000);
  limits.parked = std::chrono::seconds(100'000'000);
  limits.max_age = std::chrono::seconds(100'000'000);
  return limits;
}

json OutputItem(std::string_view text) {
  return {{"type", "message"},
          {"role", "assistant"},
          {"content", json::array({{{"type", "output_text"}, {"text", text}}})}};
}

std::string Event(const json& event) { return event.dump(); }

std::string TextDelta(std::string_view text) {
  return Event({{"type", "response.output_text.delta"}, {"delta", text}});
}

std::string Completed(std::string_view id, std::string_view text) {
  return Event({{"type", "response.completed"},
                {"response",
                 {{"id", id},
                  {"output", json::array({OutputItem(text)})},
                  {"usage", {{"input_tokens", 10}, {"output_tokens", 2}}}}}});
}

// A streamed "Hi" and a completed response "resp_<connection>_<n>", n counting the messages
// of the connection.
testkit::WebSocketReply Answer(std::size_t connection, std::size_t n) {
  const std::string id = "resp_" + std::to_string(connection) + "_" + std::to_string(n);
  return {{{TextDelta("Hi")}, {Completed(id, "Hi")}}};
}

json Request(std::vector<json> input, std::string_view effort = "low") {
  return {{"model", "gpt-5"},
          {"stream", true},
          {"reasoning", {{"effort", effort}}},
          {"input", std::move(input)}};
}

json User(std::string_view text) { return {{"role", "user"}, {"content", text}}; }

class OpenAIWebSocketTest : public ::testing::Test {
 protected:
  // Answers with Answer() unless a test sets `reply`.
  void Serve() {
    server_.WebSocketRoute(std::string(kPath),
                           [this](const std::string& message, std::size_t connection) {
                             const std::size_t n = ++counts_[connection % counts_.size()];
                             if (reply_) return reply_(message, connection, n);
                             return Answer(connection, n);
                           });
  }

  void MakePool(OpenAIWebSocketPool::Limits limits, double clock_factor = 1) {
    pool_ = std::make_unique<OpenAIWebSocketPool>(limits);
    ctx_ = base::Context(std::make_shared<base::ScaledClock>(clock_factor));
  }

  base::Result<openAIWebSocketResult> Send(const json& request) {
    return pool_->doOpenAIResponsesWebSocket(ctx_, Endpoint(), request.dump(), headers_, nullptr);
  }

  std::string Endpoint() const { return openAIResponsesWebSocketURL(server_.Url("/v1")); }

  // The messages the server received, by connection, in order.
  std::vector<std::vector<json>> Messages() const {
    std::vector<std::vector<json>> by_connection;
    for (const auto& exchange : server_.Traffic()) {
      if (!exchange.websocket || exchange.status != 101) continue;
      std::vector<json> messages;
      for (const std::string& message : exchange.messages) messages.push_back(json::parse(message));
      by_connection.push_back(std::move(messages));
    }
    return by_connection;
  }

  testkit::FakeProviderServer server_;
  std::array<std::atomic<std::size_t>, 16> counts_{};
  std::function<testkit::WebSocketReply(const std::string&, std::size_t, std::size_t)> reply_;
  HeaderSet headers_ = {{"Authorization", {"Bearer sk-test"}}, {"User-Agent", {"vivezidi/1.0"}}};
  std::unique_ptr<OpenAIWebSocketPool> pool_;
  base::Context ctx_;
};

TEST_F(OpenAIWebSocketTest, ASecondRequestReusesTheConnectionWithOnlyTheNewItems) {
  Serve();
  MakePool(Unbounded());
  std::vector<StreamDelta> deltas;
  auto first = pool_->doOpenAIResponsesWebSocket(
      ctx_, Endpoint(), Request({User("one")}).dump(), headers_,
      [&deltas](const StreamDelta& delta) { deltas.push_back(delta); });
  ASSERT_TRUE(first.has_value()) << first.error().message();
  EXPECT_EQ(first->content, "Hi");
  EXPECT_EQ(first->inputTokens, 10);
  ASSERT_EQ(deltas.size(), 1u);
  EXPECT_EQ(deltas[0].Text, "Hi");

  auto second = Send(Request({User("one"), OutputItem("Hi"), User("two")}));
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(second->completedResponse["id"], "resp_1_2");

  // Changed settings, then an edited history: sent whole on the same connection.
  auto other_effort = Send(Request(
      {User("one"), OutputItem("Hi"), User("two"), OutputItem("Hi"), User("three")}, "high"));
  ASSERT_TRUE(other_effort.has_value()) << other_effort.error().message();
  auto edited = Send(
      Request({User("one, edited"), OutputItem("Hi"), User("two"), OutputItem("Hi"), User("three")},
              "high"));
  ASSERT_TRUE(edited.has_value()) << edited.error().message();

  EXPECT_EQ(server_.Connections(), 1u);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_EQ(messages[0].size(), 4u);
  const json& m1 = messages[0][0];
  EXPECT_EQ(m1["type"], "response.create");
  EXPECT_FALSE(m1.contains("previous_response_id"));
  EXPECT_EQ(m1["input"], json::array({User("one")}));
  const json& m2 = messages[0][1];
  EXPECT_EQ(m2["type"], "response.create");
  EXPECT_EQ(m2["previous_response_id"], "resp_1_1");
  EXPECT_EQ(m2["input"], json::array({User("two")}));
  EXPECT_EQ(m2["model"], "gpt-5");
  for (const json& whole : {messages[0][2], messages[0][3]}) {
    EXPECT_FALSE(whole.contains("previous_response_id"));
    EXPECT_EQ(whole["input"].size(), 5u);
  }

  const auto traffic = server_.Traffic();
  ASSERT_FALSE(traffic.empty());
  const auto& headers = traffic.front().headers;
  const auto field = [&headers](const std::string& name) {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  };
  EXPECT_EQ(field("authorization"), "Bearer sk-test");
  EXPECT_EQ(field("user-agent"), "vivezidi/1.0");
  EXPECT_EQ(traffic.front().target, kPath);
  EXPECT_THAT(field("sec-websocket-extensions"), HasSubstr("permessage-deflate"));
}

TEST_F(OpenAIWebSocketTest, AParkedConnectionIdleForTheParkedLimitIsClosed) {
  Serve();
  OpenAIWebSocketPool::Limits limits = Unbounded();
  limits.parked = 300s;
  // 300 s take 1.5 s.
  MakePool(limits, 200);
  ASSERT_TRUE(Send(Request({User("one")})).has_value());
  // Reused within the limit, twice: the timer of the first parking does not close the
  // connection parked again after it.
  ctx_.SleepFor(200s);
  ASSERT_TRUE(Send(Request({User("one"), OutputItem("Hi"), User("two")})).has_value());
  ctx_.SleepFor(200s);
  ASSERT_TRUE(
      Send(Request({User("one"), OutputItem("Hi"), User("two"), OutputItem("Hi"), User("three")}))
          .has_value());
  EXPECT_EQ(server_.Connections(), 1u);

  ctx_.SleepFor(400s);
  auto fourth = Send(Request({User("four")}));
  ASSERT_TRUE(fourth.has_value()) << fourth.error().message();
  EXPECT_EQ(server_.Connections(), 2u);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].size(), 3u);
  EXPECT_FALSE(messages[1][0].contains("previous_response_id"));
}

TEST_F(OpenAIWebSocketTest, AConnectionPastTheAgeLimitIsClosedAtAcquire) {
  Serve();
  OpenAIWebSocketPool::Limits limits = Unbounded();
  limits.max_age = 3300s;
  // 3,300 s take 3.3 s: far more than an exchange takes.
  MakePool(limits, 1000);
  ASSERT_TRUE(Send(Request({User("one")})).has_value());
  ctx_.SleepFor(56min);
  ASSERT_TRUE(Send(Request({User("one"), OutputItem("Hi"), User("two")})).has_value());
  EXPECT_EQ(server_.Connections(), 2u);

  // Warm parks a connection only when none young enough is parked.
  ASSERT_TRUE(pool_->Warm(ctx_, Endpoint(), headers_).has_value());
  EXPECT_EQ(server_.Connections(), 2u);
  ctx_.SleepFor(56min);
  ASSERT_TRUE(pool_->Warm(ctx_, Endpoint(), headers_).has_value());
  EXPECT_EQ(server_.Connections(), 3u);
  ASSERT_TRUE(Send(Request({User("three")})).has_value());
  EXPECT_EQ(server_.Connections(), 3u);
}

TEST_F(OpenAIWebSocketTest, FramesThatArriveWhileParkedAreDroppedAndAReadErrorClosesAtAcquire) {
  reply_ = [](const std::string&, std::size_t connection, std::size_t n) {
    testkit::WebSocketReply reply = Answer(connection, n);
    if (connection == 1 && n == 1) reply.frames.push_back({TextDelta("STRAY")});
    if (connection == 1 && n == 2) reply.drop_after = true;
    return reply;
  };
  Serve();
  MakePool(Unbounded());
  ASSERT_TRUE(Send(Request({User("one")})).has_value());
  std::this_thread::sleep_for(1s);  // the stray frame reaches the parked connection
  auto second = Send(Request({User("one"), OutputItem("Hi"), User("two")}));
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_EQ(second->content, "Hi");
  EXPECT_EQ(server_.Connections(), 1u);

  // The connection is cut after the second answer: the parked connection holds the read
  // error, so the third request dials without trying the dead one.
  std::this_thread::sleep_for(1s);
  ::testing::internal::CaptureStdout();
  auto third =
      Send(Request({User("one"), OutputItem("Hi"), User("two"), OutputItem("Hi"), User("three")}));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(third.has_value()) << third.error().message();
  EXPECT_EQ(printed, "");
  EXPECT_EQ(server_.Connections(), 2u);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].size(), 2u);
  ASSERT_EQ(messages[1].size(), 1u);
  EXPECT_FALSE(messages[1][0].contains("previous_response_id"));
}

TEST_F(OpenAIWebSocketTest, AReuseThatFailsBeforeOutputIsTriedOnceMoreOnANewConnection) {
  reply_ = [](const std::string&, std::size_t connection, std::size_t n) {
    if (n >= 2) return testkit::WebSocketReply{{}, false, true};  // cut, no output
    return Answer(connection, n);
  };
  Serve();
  MakePool(Unbounded());
  ASSERT_TRUE(Send(Request({User("one")})).has_value());
  ::testing::internal::CaptureStdout();
  auto second = Send(Request({User("one"), OutputItem("Hi"), User("two")}));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  ASSERT_TRUE(second.has_value()) << second.error().message();
  EXPECT_THAT(printed, HasSubstr("OpenAI WebSocket reuse failed before output; retrying on a new "
                                 "connection: "));
  EXPECT_EQ(server_.Connections(), 2u);
  const auto messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0][1]["previous_response_id"], "resp_1_1");
  EXPECT_FALSE(messages[1][0].contains("previous_response_id"));
  EXPECT_EQ(messages[1][0]["input"].size(), 3u);

  // A new connection that fails is not tried again.
  auto third =
      Send(Request({User("one"), OutputItem("Hi"), User("two"), OutputItem("Hi"), User("three")}));
  ASSERT_TRUE(third.has_value());  // connection 2 reused, cut, connection 3 answers
  EXPECT_EQ(server_.Connections(), 3u);
}

TEST_F(OpenAIWebSocketTest, AnErrorAfterOutputIsNotRetried) {
  reply_ = [](const std::string&, std::size_t connection, std::size_t n) {
    if (n == 2) {
      return testkit::WebSocketReply{
          {{TextDelta("partial")},
           {Event({{"type", "error"}, {"error", {{"message", "overloaded"}}}})}}};
    }
    return Answer(connection, n);
  };
  Serve();
  MakePool(Unbounded());
  ASSERT_TRUE(Send(Request({User("one")})).has_value());
  auto second = Send(Request({User("one"), OutputItem("Hi"), User("two")}));
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(second.error().Is(kOpenAIOutputStarted));
  EXPECT_THAT(second.error().message(),
              HasSubstr(R"(OpenAI Responses stream returned error: {"message":"overloaded"})"));
  EXPECT_EQ(server_.Connections(), 1u);

  // The failed connection left the pool: the next request dials and sends everything.
  ASSERT_TRUE(Send(Request({User("again")})).has_value());
  EXPECT_EQ(server_.Connections(), 2u);
}

TEST_F(OpenAIWebSocketTest, SilenceEndsTheExchangeWithTheIdleTimeout) {
  reply_ = [](const std::string&, std::size_t, std::size_t) {
    return testkit::WebSocketReply{{{TextDelta("")}}};
  };
  Serve();
  OpenAIWebSocketPool::Limits limits = Unbounded();
  limits.idle_frame = 120s;
  MakePool(limits, 1000);
  auto silent = Send(Request({User("one")}));
  ASSERT_FALSE(silent.has_value());
  EXPECT_TRUE(silent.error().Is(kOpenAIStreamIdleTimeout));
  EXPECT_FALSE(silent.error().Is(kOpenAIOutputStarted));
  EXPECT_EQ(server_.Connections(), 1u);  // a new connection is not tried twice

  limits = Unbounded();
  limits.exchange = 600s;
  MakePool(limits, 1000);
  auto endless = Send(Request({User("one")}));
  ASSERT_FALSE(endless.has_value());
  EXPECT_TRUE(endless.error().Is(base::kDeadlineExceeded)) << endless.error().message();
}

TEST_F(OpenAIWebSocketTest, ARefusedHandshakeReportsItsStatusAndBody) {
  testkit::ScriptedResponse refusal;
  refusal.status = 401;
  refusal.headers = {{"Content-Type", "application/json"}};
  refusal.pieces = {{"\n  {\"error\":\"invalid api key\"}  \n"}};
  refusal.chunked = false;
  server_.RefuseWebSocket(std::string(kPath), refusal);
  MakePool(Unbounded());
  auto refused = Send(Request({User("one")}));
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().Is(kOpenAIWebSocketRefused));
  EXPECT_EQ(refused.error().message(),
            R"(OpenAI Responses WebSocket failed (HTTP 401): {"error":"invalid api key"})");

  refusal.status = 503;
  refusal.pieces = {{std::string(20'000, 'x')}};
  server_.RefuseWebSocket(std::string(kPath), refusal);
  auto long_body = Send(Request({User("one")}));
  ASSERT_FALSE(long_body.has_value());
  EXPECT_EQ(long_body.error().message(),
            "OpenAI Responses WebSocket failed (HTTP 503): " + std::string(8192, 'x'));

  auto unreachable = pool_->doOpenAIResponsesWebSocket(
      ctx_, "ws://127.0.0.1:1/v1/responses", Request({User("one")}).dump(), headers_, nullptr);
  ASSERT_FALSE(unreachable.has_value());
  EXPECT_FALSE(unreachable.error().Is(kOpenAIWebSocketRefused));
  EXPECT_THAT(unreachable.error().message(),
              HasSubstr("OpenAI Responses WebSocket connection failed: "));

  HeaderSet injected = {{"X-Note", {"a\r\nX-Other: b"}}};
  auto refused_header = pool_->doOpenAIResponsesWebSocket(
      ctx_, Endpoint(), Request({User("one")}).dump(), injected, nullptr);
  ASSERT_FALSE(refused_header.has_value());
  EXPECT_THAT(refused_header.error().message(), Not(HasSubstr("X-Other")));
}

TEST_F(OpenAIWebSocketTest, AfterCloseNoConnectionIsPooled) {
  Serve();
  MakePool(Unbounded());
  ASSERT_TRUE(Send(Request({User("one")})).has_value());
  pool_->Close();
  pool_->Close();
  ASSERT_TRUE(Send(Request({User("one"), OutputItem("Hi"), User("two")})).has_value());
  ASSERT_TRUE(Send(Request({User("one"), OutputItem("Hi"), User("two")})).has_value());
  EXPECT_EQ(server_.Connections(), 3u);
  ASSERT_TRUE(pool_->Warm(ctx_, Endpoint(), headers_).has_value());
  EXPECT_EQ(server_.Connections(), 3u);
  for (const auto& messages : Messages()) {
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].contains("previous_response_id"));
  }
}

TEST_F(OpenAIWebSocketTest, ABusyPooledConnectionIsNotSharedWithAConcurrentRequest) {
  reply_ = [](const std::string&, std::size_t connection, std::size_t n) {
    testkit::WebSocketReply reply = Answer(connection, n);
    if (connection == 1) reply.frames.front().pause_before = 500ms;
    return reply;
  };
  Serve();
  MakePool(Unbounded());
  std::thread slow([this] { ASSERT_TRUE(Send(Request({User("slow")})).has_value()); });
  // Wait until the slow request's message reached the server.
  while (Messages().empty() || Messages()[0].empty()) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(Send(Request({User("fast")})).has_value());
  slow.join();
  EXPECT_EQ(server_.Connections(), 2u);
  // The pooled connection is the first one; the second was closed when released.
  ASSERT_TRUE(Send(Request({User("slow"), OutputItem("Hi"), User("next")})).has_value());
  EXPECT_EQ(server_.Connections(), 2u);
  const auto messages = Messages();
  ASSERT_EQ(messages[0].size(), 2u);
  EXPECT_EQ(messages[0][1]["previous_response_id"], "resp_1_1");
}

}  // namespace
}  // namespace providers
