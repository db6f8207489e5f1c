#include "virir/internal/agents/llms/providers/ollama.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/text.h"
#include "testkit/fake_http_server.h"
#include "testkit/fake_provider_server.h"

namespace providers {
namespace {

constexpr std::string_view kListing = R"({"models": [
  {"name": "Llama 3", "model": "llama3:8b", "modified_at": "2026-05-01T10:00:00Z",
   "size": 4661224676, "digest": "abc",
   "details": {"family": "llama", "parameter_size": "8B", "quantization_level": "Q4_0"},
   "capabilities": ["completion", "tools"]},
  {"name": "qwen", "model": ""}
]})";

TEST(OllamaProviderTest, TheBaseAddressIsTrimmedOrTheLocalServer) {
  EXPECT_EQ(OllamaProvider(" http://ollama.lan:11434/// ").base_url(), "http://ollama.lan:11434");
  EXPECT_EQ(OllamaProvider(" / ").base_url(), "http://localhost:11434");
  EXPECT_EQ(NewOllamaProvider("")->base_url(), "http://localhost:11434");
}

TEST(OllamaProviderTest, ListsTheInstalledModelsInTheServersOrder) {
  testkit::FakeHttpServer server;
  server.Serve("/api/tags", std::string(kListing), "application/json");
  // A trailing "/" must not make the path "//api/tags", which the server does not serve.
  base::Result<std::vector<OllamaModel>> models =
      OllamaProvider(server.Url("/") + " ").GetModels(base::Context());
  ASSERT_TRUE(models) << models.error().message();
  ASSERT_EQ(models->size(), 2u);
  const OllamaModel& llama = (*models)[0];
  EXPECT_EQ(llama.Name, "Llama 3");
  EXPECT_EQ(llama.Model, "llama3:8b");
  EXPECT_EQ(llama.ModifiedAt, "2026-05-01T10:00:00Z");
  EXPECT_EQ(llama.Size, 4661224676);
  EXPECT_EQ(llama.Digest, "abc");
  EXPECT_EQ(llama.Details.Family, "llama");
  EXPECT_EQ(llama.Details.ParameterSize, "8B");
  EXPECT_EQ(llama.Details.QuantizationLevel, "Q4_0");
  EXPECT_EQ(llama.Capabilities, (std::vector<std::string>{"completion", "tools"}));
  EXPECT_EQ((*models)[1].Name, "qwen");
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/tags");
}

TEST(OllamaProviderTest, ListingFailures) {
  testkit::FakeHttpServer server;
  server.Serve("/a/api/tags", R"({"error": "model store is locked"})", "application/json", 404);
  server.Serve("/b/api/tags", "", "text/plain", 500);
  server.Serve("/c/api/tags", "  busy\n", "text/plain", 503);
  server.Serve("/d/api/tags", "{\"models\": [", "application/json");
  server.Serve("/e/api/tags", R"({"models": [{"name": 7}]})", "application/json");
  server.Serve("/f/api/tags", R"({"error": ""})", "application/json", 404);
  const struct {
    std::string prefix;
    std::string error;
  } cases[] = {
      {"/a", "Ollama HTTP 404: model store is locked"},
      {"/b", "Ollama HTTP 500: Internal Server Error"},
      {"/c", "Ollama HTTP 503: busy"},
      {"/d",
       "decode Ollama models response: parse error at line 1, column 13: syntax error while "
       "parsing value - unexpected end of input; expected '[', '{', or a literal"},
      {"/e",
       "decode Ollama models response: json: cannot unmarshal number 7 into field models.name of "
       "type string"},
      {"/f", R"(Ollama HTTP 404: {"error": ""})"},
  };
  for (const auto& c : cases) {
    base::Result<std::vector<OllamaModel>> models =
        OllamaProvider(server.Url(c.prefix)).GetModels(base::Context());
    ASSERT_FALSE(models) << c.prefix;
    EXPECT_EQ(models.error().message(), c.error);
  }

  std::string down;
  {
    testkit::FakeHttpServer gone;
    down = gone.Url("");
  }
  base::Result<std::vector<OllamaModel>> models = OllamaProvider(down).GetModels(base::Context());
  ASSERT_FALSE(models);
  EXPECT_EQ(models.error().message().rfind("connect to Ollama at " + down + ": ", 0), 0u)
      << models.error().message();
}

TEST(OllamaProviderTest, AStalledListingEndsAfterThirtySeconds) {
  std::signal(SIGPIPE, SIG_IGN);
  testkit::FakeProviderServer server;
  testkit::ScriptedResponse silent;
  silent.headers = {{"Content-Type", "application/json"}};
  silent.pieces = {{R"({"models": [)"}};
  silent.hang = true;
  server.Route("GET", "/api/tags", {silent});
  // 30 s of the context's clock pass in 30 ms.
  const base::Context fast(std::make_shared<base::ScaledClock>(1000.0));
  base::Result<std::vector<OllamaModel>> models = OllamaProvider(server.Url()).GetModels(fast);
  ASSERT_FALSE(models);
  EXPECT_TRUE(models.error().Is(kOllamaTimedOut));
  EXPECT_EQ(models.error().message(),
            "connect to Ollama at " + server.Url() + ": Ollama timed out: no answer within 30s");
}

TEST(OllamaProviderTest, ALongErrorTextIsCut) {
  const base::Error error = ollamaHTTPError(502, std::string(300, 'x'));
  EXPECT_EQ(error.message(), "Ollama HTTP 502: " + std::string(200, 'x') + "… (300 bytes)");
}

}  // namespace
}  // namespace providers

namespace providers {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using testkit::ScriptedResponse;
using testkit::TimedPiece;

ScriptedResponse Lines(std::vector<TimedPiece> pieces) {
  ScriptedResponse response;
  response.headers = {{"Content-Type", "application/x-ndjson"}};
  response.pieces = std::move(pieces);
  return response;
}

std::string Line(const Json& chunk) { return chunk.dump() + "\n"; }

entities::ChatMessage Turn(std::string role, std::string content) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(content);
  return message;
}

// A turn of "llama3:8b" from the catalogue, without settings.
entities::LLMConversation Conversation(std::string prompt = "hi") {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = std::move(prompt);
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->Model = std::make_shared<entities::Model>();
  conversation.Model->Model->RawModelName = "llama3:8b";
  return conversation;
}

class OllamaChatTest : public ::testing::Test {
 protected:
  void SetUp() override { std::signal(SIGPIPE, SIG_IGN); }

  base::Result<void> Send(entities::LLMConversation& conversation,
                          const std::vector<entities::ChatMessage>& history = {},
                          const base::Context& ctx = base::Context()) {
    deltas_.clear();
    return provider_.HandleOllamaRequest(
        ctx, history, conversation, nullptr, [this](const StreamDelta& delta) {
          deltas_.push_back(std::to_string(static_cast<int>(delta.Type)) + ":" + delta.Text);
        });
  }

  std::vector<testkit::FakeProviderServer::Exchange> Posts() const {
    std::vector<testkit::FakeProviderServer::Exchange> posts;
    for (auto& exchange : server_.Traffic()) {
      if (exchange.method == "POST") posts.push_back(exchange);
    }
    return posts;
  }

  testkit::FakeProviderServer server_;
  // The base address as a user may write it: a trailing "/" must not make "//api/chat", which
  // the server does not serve.
  OllamaProvider provider_{server_.Url("/") + "/"};
  std::vector<std::string> deltas_;
  // 200 s of the context's clock pass in one real second: the 120 s limit is 600 ms, room
  // enough for a loaded machine to deliver what the server sends without a pause.
  base::Context scaled_{std::make_shared<base::ScaledClock>(200.0)};
};

TEST_F(OllamaChatTest, StreamsThinkingAndTextAndCountsTokens) {
  server_.Route(
      "POST", "/api/chat",
      {Lines(
          {{Line({{"model", "llama3:8b"},
                  {"message", {{"role", "assistant"}, {"thinking", "Let me "}, {"content", ""}}},
                  {"done", false}})},
           {Line({{"message", {{"thinking", "see."}, {"content", "Hel"}}}})},
           {"\n  \n"},
           {Line({{"message", {{"content", "lo"}}}})},
           {Line({{"message", {{"content", ""}}},
                  {"done", true},
                  {"done_reason", "stop"},
                  {"prompt_eval_count", 26},
                  {"eval_count", 9}})},
           // After "done" the stream is still read; zero counts keep the earlier ones.
           {Line(
               {{"message", {{"content", "!"}}}, {"prompt_eval_count", 0}, {"eval_count", 0}})}})});
  auto conversation = Conversation();
  ASSERT_TRUE(Send(conversation));
  EXPECT_EQ(deltas_, (std::vector<std::string>{"1:Let me ", "1:see.", "0:Hel", "0:lo", "0:!"}));
  ASSERT_TRUE(conversation.Response);
  EXPECT_EQ(conversation.Response->Response, "Hello!");
  EXPECT_EQ(conversation.Response->Thinking, "Let me see.");
  ASSERT_TRUE(conversation.Cost);
  EXPECT_EQ(conversation.Cost->InputTokens, 26);
  EXPECT_EQ(conversation.Cost->OutputTokens, 9);
  EXPECT_EQ(conversation.Cost->TotalCostUSD, 0);
  EXPECT_EQ(conversation.Cost->EstimateStatus, "unavailable");

  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].target, "/api/chat");
  EXPECT_EQ(posts[0].headers.find("content-type")->second, "application/json");
  EXPECT_EQ(posts[0].headers.count("authorization"), 0u);
}

TEST_F(OllamaChatTest, RequestBodies) {
  server_.Route("POST", "/api/chat", {Lines({{Line({{"message", {{"content", "ok"}}}})}})});
  const std::vector<entities::ChatMessage> history = {
      Turn("user", "q1"), Turn("virir", "a1"), Turn("system", "dropped"), Turn("user", "q2")};
  const Json turns = Json::array({{{"role", "user"}, {"content", "q1"}},
                                  {{"role", "assistant"}, {"content", "a1"}},
                                  {{"role", "user"}, {"content", "q2"}},
                                  {{"role", "user"}, {"content", "hi"}}});
  const auto settings = [](std::string name, float temperature, float top_p, int context,
                           int max_output) {
    return std::make_shared<entities::OllamaModelMetadata>(
        entities::OllamaModelMetadata{std::move(name), temperature, top_p, context, max_output});
  };
  const struct {
    std::string name;
    std::string system;
    entities::Ref<entities::OllamaModelMetadata> metadata;
    std::string expected;  // the body's keys after "messages"
  } cases[] = {
      {"no settings: no options", "", nullptr, R"({"model":"llama3:8b","stream":true})"},
      {"settings with temperature 0 only", "  be brief ", settings("", 0, 0, 0, 0),
       R"({"model":"llama3:8b","stream":true,"options":{"temperature":0.0}})"},
      {"every option, the settings' model", "\n", settings("qwen3:4b", 0.7F, 0.9F, 8192, 512),
       R"({"model":"qwen3:4b","stream":true,"options":{"temperature":0.7,"top_p":0.9,)"
       R"("num_ctx":8192,"num_predict":512}})"},
      {"a blank name in the settings keeps the catalogue's", "", settings(" ", 1, -1, -5, 0),
       R"({"model":"llama3:8b","stream":true,"options":{"temperature":1.0}})"},
  };
  for (const auto& c : cases) {
    auto conversation = Conversation();
    conversation.Prompt->SystemPromptContent = c.system;
    conversation.Model->OllamaMetadata = c.metadata;
    ASSERT_TRUE(Send(conversation, history)) << c.name;
    Json body = Json::parse(Posts().back().body);
    Json expected_turns = turns;
    if (!base::IsBlank(c.system)) {
      expected_turns.insert(expected_turns.begin(),
                            Json{{"role", "system"}, {"content", c.system}});
    }
    EXPECT_EQ(body["messages"], expected_turns) << c.name;
    body.erase("messages");
    EXPECT_EQ(body, Json::parse(c.expected)) << c.name;
  }
  // The shortest form of the 32-bit setting goes out, as the server reads it.
  EXPECT_NE(Posts().back().body.find(R"("temperature":1)"), std::string::npos);
  EXPECT_NE(Posts()[2].body.find(R"("temperature":0.7,"top_p":0.9)"), std::string::npos)
      << Posts()[2].body;
}

TEST_F(OllamaChatTest, Failures) {
  ScriptedResponse missing;
  missing.status = 404;
  missing.headers = {{"Content-Type", "application/json"}};
  missing.pieces = {{R"({"error":"model \"llama3:8b\" not found, try pulling it first"})"}};
  missing.chunked = false;
  ScriptedResponse broken;
  broken.status = 500;
  ScriptedResponse cut = Lines({{Line({{"message", {{"content", "par"}}}})}});
  cut.cut = true;

  const struct {
    std::string name;
    std::vector<ScriptedResponse> answers;
    std::function<void(entities::LLMConversation&)> change;
    std::string error;  // the whole text, or its start when it ends with "…"
  } cases[] = {
      {"404 with a JSON error",
       {missing},
       nullptr,
       R"(Ollama HTTP 404: model "llama3:8b" not found, try pulling it first)"},
      {"500 with an empty body", {broken}, nullptr, "Ollama HTTP 500: Internal Server Error"},
      {"an error in the stream",
       {Lines({{Line({{"message", {{"content", "a"}}}})}, {Line({{"error", "GPU lost"}})}})},
       nullptr,
       "Ollama generation error: GPU lost"},
      {"a line that is not JSON",
       {Lines({{"{\"message\": {\n"}})},
       nullptr,
       "decode Ollama stream chunk: …"},
      {"a cut connection", {cut}, nullptr, "read Ollama stream: …"},
      {"no prompt",
       {},
       [](auto& c) { c.Prompt = nullptr; },
       "Ollama conversation must include a prompt and model"},
      {"no catalogue model",
       {},
       [](auto& c) { c.Model->Model = nullptr; },
       "Ollama conversation must include a prompt and model"},
      {"a blank model name",
       {},
       [](auto& c) { c.Model->Model->RawModelName = "\t"; },
       "Ollama model name is empty"},
      {"a temperature that is not a number",
       {},
       [](auto& c) {
         c.Model->OllamaMetadata = std::make_shared<entities::OllamaModelMetadata>();
         c.Model->OllamaMetadata->Temperature = std::numeric_limits<float>::quiet_NaN();
       },
       "encode Ollama chat request: json: unsupported value: NaN"},
  };
  for (const auto& c : cases) {
    if (!c.answers.empty()) server_.Route("POST", "/api/chat", c.answers);
    auto conversation = Conversation();
    conversation.Response = std::make_shared<entities::LLMResponse>();
    conversation.Response->Response = "earlier";
    if (c.change) c.change(conversation);
    auto sent = Send(conversation);
    ASSERT_FALSE(sent) << c.name;
    if (c.error.ends_with("…")) {
      const std::string start = c.error.substr(0, c.error.size() - std::string("…").size());
      EXPECT_EQ(sent.error().message().rfind(start, 0), 0u)
          << c.name << ": " << sent.error().message();
    } else {
      EXPECT_EQ(sent.error().message(), c.error) << c.name;
    }
    ASSERT_TRUE(conversation.Response) << c.name;
    EXPECT_EQ(conversation.Response->Response, "earlier") << c.name;
    EXPECT_FALSE(conversation.Cost) << c.name;
  }

  std::string down;
  {
    testkit::FakeProviderServer gone;
    down = gone.Url();
  }
  auto conversation = Conversation();
  auto sent =
      OllamaProvider(down).HandleOllamaRequest(base::Context(), {}, conversation, nullptr, nullptr);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message().rfind("connect to Ollama at " + down + ": ", 0), 0u)
      << sent.error().message();
}

TEST_F(OllamaChatTest, AStalledServerEndsTheTurnAfterTwoMinutesOfSilence) {
  // Silent after a first line: the turn ends 120 s (of the context's clock) later.
  ScriptedResponse stalled = Lines({{Line({{"message", {{"content", "thinking hard"}}}})}});
  stalled.hang = true;
  server_.Route("POST", "/api/chat", {stalled});
  auto conversation = Conversation();
  auto sent = Send(conversation, {}, scaled_);
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().Is(kOllamaTimedOut));
  EXPECT_EQ(sent.error().message(), "read Ollama stream: Ollama timed out: no answer within 2m0s");
  EXPECT_EQ(deltas_, std::vector<std::string>{"0:thinking hard"});
  EXPECT_FALSE(conversation.Response);

  // Lines 40 s apart for 160 s are not cut: the limit counts silence, not length.
  std::vector<TimedPiece> slow;
  for (const char* word : {"a", "b", "c", "d"}) {
    slow.push_back({Line({{"message", {{"content", word}}}}), 200ms});
  }
  server_.Route("POST", "/api/chat", {Lines(slow)});
  sent = Send(conversation, {}, scaled_);
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_EQ(conversation.Response->Response, "abcd");

  // The caller's own end is reported as such.
  stalled.pieces.clear();
  server_.Route("POST", "/api/chat", {stalled});
  auto [call, cancel] = base::Context().WithCancelCause();
  std::thread stop([cancel] {
    std::this_thread::sleep_for(50ms);
    cancel(base::Error("session ended"));
  });
  sent = Send(conversation, {}, call);
  stop.join();
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), "session ended");
}

}  // namespace
}  // namespace providers
