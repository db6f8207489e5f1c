#include "virir/internal/agents/llms/providers/antigravity_cli.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "base/clock.h"
#include "virir/internal/utils/acp/tests/fake_agent.h"

namespace providers {
namespace {

using nlohmann::json;
namespace fake = acp::testing;

struct Settings {
  std::string model = "gemini-3-pro";
  std::string level = "";
  bool search = false;
  std::string system = "Follow the workflow.";
};

entities::LLMConversation Conversation(std::string prompt, const Settings& settings = {}) {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = std::move(prompt);
  conversation.Prompt->SystemPromptContent = settings.system;
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->Model = std::make_shared<entities::Model>();
  conversation.Model->Model->RawModelName = settings.model;
  conversation.Model->Model->Provider = std::string(entities::kProviderAntigravityCLI);
  auto gemini = std::make_shared<entities::GeminiModelMetadata>();
  gemini->CredentialSource = entities::kCredentialSourceSubscription;
  gemini->RawModelName = settings.model;
  gemini->ThinkingLevel = settings.level;
  gemini->UseWebSearch = settings.search;
  conversation.Model->GeminiMetadata = std::move(gemini);
  return conversation;
}

entities::ChatMessage Message(std::string role, std::string text) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(text);
  return message;
}

json Text(std::string_view text) { return {{"type", "text"}, {"text", text}}; }

// The models and levels the fake account offers, unless a test says otherwise.
json Script(json turns, json extra = json::object()) {
  json script = {{"models", {"gemini-3-pro", "gemini-3-flash"}},
                 {"model", "gemini-3-flash"},
                 {"levels", {"low", "high"}},
                 {"level", "low"},
                 {"turns", std::move(turns)}};
  script.update(extra);
  return script;
}

class AntigravityCLITest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fake::HaveSDK()) GTEST_SKIP();
  }

  // A provider of a fresh fake CLI (and a fresh log).
  AntigravityCLIProvider& Provider(const json& script) {
    provider_.reset();
    dir_ = std::make_unique<testkit::ScriptDir>();
    provider_ = std::make_unique<AntigravityCLIProvider>(fake::WriteFakeAgent(*dir_, script));
    return *provider_;
  }
  std::vector<json> Sent(std::string_view method) const { return fake::Sent(*dir_, method); }

  base::Result<void> Turn(entities::LLMConversation& conversation,
                          const std::vector<entities::ChatMessage>& messages = {},
                          const base::Context& ctx = base::Context()) {
    deltas_.clear();
    return provider_->Handle(
        ctx, messages, conversation, nullptr,
        [this](const StreamDelta& delta) { deltas_.push_back(delta); }, nullptr,
        dir_->path().string());
  }

  std::size_t Started() const {
    std::size_t starts = 0;
    for (const json& entry : fake::ReadLog(*dir_)) starts += entry.contains("env") ? 1 : 0;
    return starts;
  }

  std::unique_ptr<testkit::ScriptDir> dir_;
  std::unique_ptr<AntigravityCLIProvider> provider_;
  std::vector<StreamDelta> deltas_;
};

TEST_F(AntigravityCLITest, TwoTurnsShareOneSession) {
  Provider(Script({{{{"thought", "Thinking."}},
                    {{"message", "Hello"}},
                    {{"message", " there"}},
                    {{"usage",
                      {{"totalTokens", 20},
                       {"inputTokens", 12},
                       {"cachedReadTokens", 2},
                       {"outputTokens", 8},
                       {"thoughtTokens", 3}}}}},
                   {{{"otherSession", "not ours"}}, {{"message", "Again"}}}}));
  entities::LLMConversation first = Conversation("Hi");
  ASSERT_TRUE(Turn(first)) << "first turn";
  ASSERT_TRUE(first.Response);
  EXPECT_EQ(first.Response->Response, "Hello there");
  EXPECT_EQ(first.Response->Thinking, "Thinking.");
  EXPECT_EQ(first.Status, "SUCCESS");
  EXPECT_EQ(first.Cost->InputTokens, 12);
  EXPECT_EQ(first.Cost->CacheReadInputTokens, 2);
  EXPECT_EQ(first.Cost->OutputTokens, 8);
  EXPECT_EQ(first.Cost->EstimateStatus, "estimated");
  ASSERT_EQ(deltas_.size(), 3u);
  EXPECT_EQ(deltas_[0].Type, StreamDeltaType::Thinking);
  EXPECT_EQ(deltas_[2].Text, " there");

  entities::LLMConversation second = Conversation("More");
  ASSERT_TRUE(Turn(second, {Message("user", "Hi"), Message("virir", "Hello there")}));
  EXPECT_EQ(second.Response->Response, "Again");  // the other session's chunk left out
  provider_->Close();

  EXPECT_EQ(Started(), 1u);
  const std::vector<json> opened = Sent("session/new");
  const std::vector<json> prompts = Sent("session/prompt");
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(opened[0]["cwd"], dir_->path().string());
  EXPECT_EQ(opened[0]["_meta"]["antigravity"]["systemPrompt"]["append"],
            "Follow the workflow.\n\n" + std::string(kAntigravityToolsOff));
  // The model is switched to the requested one; the thinking level is left alone.
  const std::vector<json> options = Sent("session/set_config_option");
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0], json({{"sessionId", prompts[0]["sessionId"]},
                              {"configId", "model"},
                              {"value", "gemini-3-pro"}}));
  EXPECT_EQ(prompts[0]["prompt"], json::array({Text("Hi")}));
  EXPECT_EQ(prompts[1]["prompt"], json::array({Text("More")}));
  EXPECT_EQ(prompts[0]["sessionId"], prompts[1]["sessionId"]);
}

TEST_F(AntigravityCLITest, ChangedSettingsRebuildTheSessionFromTheHistory) {
  struct Case {
    const char* name;
    Settings changed;
    bool level_set;
  } cases[] = {
      {"thinking level", {.level = " High "}, true},
      {"web search", {.level = "", .search = true}, false},
      {"a level the CLI does not offer", {.level = "max"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Provider(Script({{{{"message", "Hello"}}}, {{{"message", "See https://example.com/tides."}}}}));
    entities::LLMConversation first = Conversation("Hi");
    ASSERT_TRUE(Turn(first));
    entities::LLMConversation second = Conversation("More", c.changed);
    base::Result<void> turn = Turn(second, {Message("user", "Hi"), Message("virir", "Hello")});
    ASSERT_TRUE(turn) << turn.error().message();
    provider_->Close();

    EXPECT_EQ(Started(), 2u);
    const std::vector<json> prompts = Sent("session/prompt");
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_NE(prompts[0]["sessionId"], prompts[1]["sessionId"]);
    EXPECT_EQ(prompts[1]["prompt"],
              json::array({Text("Historical Direri message (user):"), Text("Hi"),
                           Text("Historical Direri message (virir):"), Text("Hello"),
                           Text("Current Direri turn:"), Text("More")}));
    const std::vector<json> options = Sent("session/set_config_option");
    const bool level_set = std::ranges::any_of(options, [](const json& option) {
      return option["configId"] == "thought_level" && option["value"] == "high";
    });
    EXPECT_EQ(level_set, c.level_set);
    const std::string appended =
        Sent("session/new")[1]["_meta"]["antigravity"]["systemPrompt"]["append"];
    EXPECT_EQ(appended.ends_with(kAntigravityToolsWithSearch), c.changed.search);
    EXPECT_EQ(second.Response->Citations.size(), c.changed.search ? 1u : 0u);
  }
}

TEST_F(AntigravityCLITest, SilenceEndsTheTurn) {
  Provider(Script({{{{"hang", true}}}, {{{"message", "Back"}}}}));
  entities::LLMConversation conversation = Conversation("Hi");
  ASSERT_TRUE(provider_->Prepare(base::Context(), conversation, nullptr, dir_->path().string()));
  // 180 seconds pass in 180 milliseconds.
  const base::Context fast(std::make_shared<base::ScaledClock>(1000));
  base::Result<void> turn = Turn(conversation, {}, fast);
  ASSERT_FALSE(turn);
  EXPECT_EQ(turn.error().message(),
            "Antigravity stopped responding; next turn will start a new session");
  EXPECT_FALSE(conversation.Response);
  // The failed turn closed the session: the next one starts afresh.
  ASSERT_TRUE(Turn(conversation));
  EXPECT_EQ(conversation.Response->Response, "Back");
  provider_->Close();
  EXPECT_EQ(Started(), 2u);
}

TEST_F(AntigravityCLITest, CloseDuringAWaitCancelsThePrompt) {
  Provider(Script({{{{"hang", true}}}}));
  entities::LLMConversation conversation = Conversation("Hi");
  base::Result<void> turn;
  std::thread waiting([&] { turn = Turn(conversation); });
  while (Sent("session/prompt").empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  provider_->Close();
  waiting.join();
  ASSERT_FALSE(turn);
  EXPECT_TRUE(turn.error().Is(base::kCanceled)) << turn.error().message();
  const std::vector<json> cancels = Sent("session/cancel");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0]["sessionId"], Sent("session/prompt")[0]["sessionId"]);
  base::Result<void> after = Turn(conversation);
  ASSERT_FALSE(after);
  EXPECT_TRUE(after.error().Is(base::kCanceled));
}

TEST_F(AntigravityCLITest, FallbackModelAndItsNotice) {
  Provider(Script({{{{"message", "One"}}}, {{{"message", "Two"}}}},
                  {{"models", {"gemini-4-hydrogen", "gemini-3-flash"}}}));
  entities::LLMConversation first = Conversation("Hi");
  ASSERT_TRUE(Turn(first));
  ASSERT_FALSE(deltas_.empty());
  EXPECT_EQ(deltas_[0].Type, StreamDeltaType::Thinking);
  EXPECT_EQ(deltas_[0].Text,
            "gemini-3-pro isn't available on this Google account's plan, so this session uses "
            "gemini-4-hydrogen instead.\n\n");
  entities::LLMConversation second = Conversation("More");
  ASSERT_TRUE(Turn(second, {Message("user", "Hi"), Message("virir", "One")}));
  ASSERT_EQ(deltas_.size(), 1u);
  EXPECT_EQ(deltas_[0].Type, StreamDeltaType::Text);
  provider_->Close();
  EXPECT_EQ(Started(), 1u);  // the requested model's key keeps the session
  const std::vector<json> options = Sent("session/set_config_option");
  ASSERT_EQ(options.size(), 1u);
  EXPECT_EQ(options[0]["value"], "gemini-4-hydrogen");
}

TEST_F(AntigravityCLITest, StartFailures) {
  struct Case {
    const char* name;
    json extra;
    std::string error;
  } cases[] = {
      {"neither model offered",
       {{"models", {"gemini-3-flash"}}},
       "Antigravity does not offer gemini-3-pro on this Google account"},
      {"no system prompts",
       {{"append", false}},
       "this Antigravity version does not accept system prompts; update agy in Direri Set up"},
      {"signed out",
       {{"sessionError", "Sign in to Google"}},
       "Antigravity needs a Google sign-in; open Set up in Direri: Antigravity session/new "
       "failed: Sign in to Google"},
      {"old agent",
       {{"agentVersion", "1.5.0"}},
       "could not start Antigravity; open Set up in Direri: Direri requires Antigravity CLI "
       "1.5.1 or later; its ACP server is 1.5.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Provider(Script({{{{"message", "never"}}}}, c.extra));
    entities::LLMConversation conversation = Conversation("Hi");
    base::Result<void> turn = Turn(conversation);
    ASSERT_FALSE(turn);
    EXPECT_EQ(turn.error().message(), c.error);
    provider_->Close();
    EXPECT_TRUE(Sent("session/prompt").empty());
  }

  AntigravityCLIProvider relative("agy");
  entities::LLMConversation conversation = Conversation("Hi");
  EXPECT_EQ(relative.Prepare(base::Context(), conversation, nullptr, "/").error().message(),
            "Antigravity is not connected. Open Direri AI Providers → Antigravity → Set up");
}

TEST_F(AntigravityCLITest, DeclinedRequestsAndTheRetry) {
  const json reject = {{{"optionId", "ok"}, {"name", "Allow"}, {"kind", "allow_once"}},
                       {{"optionId", "no"}, {"name", "Reject"}, {"kind", "reject_once"}}};
  const json always = {{{"optionId", "ok"}, {"name", "Allow"}, {"kind", "allow_always"}}};
  Provider(Script({
      // An empty answer after a declined permission: one retry, its usage added.
      {{{"thought", "Let me run it. "}},
       {{"permission", reject}},
       {{"usage", {{"totalTokens", 15}, {"inputTokens", 10}, {"outputTokens", 5}}}}},
      {{{"thought", "Fine."}},
       {{"message", "Answered."}},
       {{"usage",
         {{"totalTokens", 25}, {"inputTokens", 20}, {"outputTokens", 5}, {"thoughtTokens", 1}}}}},
      // A declined permission with text in the answer: no retry.
      {{{"permission", always}},
       {{"elicit", true}},
       {{"ask", "terminal/create"}},
       {{"message", "Done."}}},
  }));
  entities::LLMConversation first = Conversation("Run ls");
  ASSERT_TRUE(Turn(first));
  EXPECT_EQ(first.Response->Response, "Answered.");
  EXPECT_EQ(first.Response->Thinking, "Let me run it. Fine.");
  EXPECT_EQ(first.Cost->InputTokens, 30);
  EXPECT_EQ(first.Cost->OutputTokens, 10);

  entities::LLMConversation second = Conversation("Again");
  ASSERT_TRUE(Turn(second, {Message("user", "Run ls"), Message("virir", "Answered.")}));
  EXPECT_EQ(second.Response->Response, "Done.");
  provider_->Close();

  const std::vector<json> prompts = Sent("session/prompt");
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_EQ(prompts[1]["prompt"], json::array({Text(kAntigravityRetryPrompt)}));
  EXPECT_EQ(prompts[2]["prompt"], json::array({Text("Again")}));
  std::vector<json> answers;
  for (const json& entry : fake::ReadLog(*dir_)) {
    for (const char* key : {"permissionAnswer", "elicitAnswer", "askError"}) {
      if (entry.contains(key)) answers.push_back(entry[key]);
    }
  }
  EXPECT_EQ(answers,
            (std::vector<json>{
                {{"outcome", {{"outcome", "selected"}, {"optionId", "no"}}}},
                {{"outcome", {{"outcome", "cancelled"}}}},
                {{"action", "decline"}},
                {{"code", -32601}, {"message", "Direri workflows don't run Antigravity tools"}},
            }));
}

TEST_F(AntigravityCLITest, FailedTurnsCloseTheSession) {
  Provider(
      Script({{{{"message", "Too long"}}, {{"stop", "max_tokens"}}},
              {{{"exit", 3}}},
              {{{"search", {{"id", "t1"}, {"query", "tides"}, {"status", "pending"}}}},
               // An update may leave out the name the call already has.
               {{"search",
                 {{"id", "t1"}, {"query", "tides"}, {"status", "completed"}, {"nameless", true}}}},
               {{"message", "High tide at noon."}}}}));
  entities::LLMConversation conversation = Conversation("Hi");
  base::Result<void> stopped = Turn(conversation);
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message(), "Antigravity turn ended: max_tokens");

  base::Result<void> exited = Turn(conversation);
  ASSERT_FALSE(exited);
  EXPECT_EQ(exited.error().message(),
            "Antigravity exited without a result; check its sign-in in Direri Set up: "
            "Antigravity exited: exit status 3; signed out");

  entities::LLMConversation blank = Conversation(" \n ");
  base::Result<void> nothing = Turn(blank);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().message(), "Antigravity requires text or an image");

  entities::LLMConversation searched = Conversation("Tides?", {.level = "", .search = true});
  ASSERT_TRUE(Turn(searched));
  ASSERT_EQ(deltas_.size(), 3u);
  ASSERT_TRUE(deltas_[0].HostedTool);
  EXPECT_EQ(deltas_[0].HostedTool->ID, "t1");
  EXPECT_EQ(deltas_[0].HostedTool->Kind, HostedToolKind::WebSearch);
  EXPECT_EQ(deltas_[0].HostedTool->Query, "tides");
  EXPECT_FALSE(deltas_[0].HostedTool->Completed);
  EXPECT_TRUE(deltas_[1].HostedTool->Completed);
  provider_->Close();
  EXPECT_EQ(Started(), 4u);  // each failure closed the session it ran on
}

}  // namespace
}  // namespace providers
