// The Claude Code back-end against a scripted CLI speaking its stream-JSON.

#include "virir/internal/agents/llms/providers/claude_cli.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "testkit/scoped_env.h"
#include "testkit/script_dir.h"
#include "virir/internal/agents/llms/providers/errors.h"
#include "virir/internal/agents/llms/providers/tests/fake_claude_cli.h"

namespace providers {
namespace {

using ::testing::ElementsAre;

entities::LLMConversation Conversation(std::string prompt, std::string effort = "high",
                                       bool web_search = false) {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = std::move(prompt);
  conversation.Prompt->SystemPromptContent = "Be brief.";
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->Model = std::make_shared<entities::Model>();
  conversation.Model->Model->Provider = "claude-cli";
  conversation.Model->Model->RawModelName = "claude-cli/sonnet";
  auto& metadata = conversation.Model->AnthropicMetadata;
  metadata = std::make_shared<entities::AnthropicModelMetadata>();
  metadata->CredentialSource = entities::kCredentialSourceSubscription;
  metadata->RawModelName = "claude-cli/sonnet";
  metadata->ReasoningEffort = std::move(effort);
  metadata->UseWebSearch = web_search;
  return conversation;
}

entities::ChatMessage Message(std::string role, std::string text) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(text);
  return message;
}

class ClaudeCLITest : public ::testing::Test {
 protected:
  // The user lines the CLI received, in order.
  std::vector<nlohmann::json> Inputs() const {
    std::vector<nlohmann::json> lines;
    std::istringstream log(dir_.Read("input.log"));
    for (std::string line; std::getline(log, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
  // The texts of a user line's blocks.
  static std::vector<std::string> Texts(const nlohmann::json& line) {
    std::vector<std::string> texts;
    for (const nlohmann::json& block : line["message"]["content"]) {
      texts.push_back(block.value("text", "<" + block.value("type", "") + ">"));
    }
    return texts;
  }
  // How many CLI processes were started.
  std::size_t Starts() const {
    std::istringstream pids(dir_.Read("pids"));
    std::size_t count = 0;
    for (std::string line; std::getline(pids, line);) ++count;
    return count;
  }

  // A turn after `messages`; its answer appended to `messages` with the prompt on success.
  base::Result<void> Turn(ClaudeCLIProvider& provider, std::vector<entities::ChatMessage>& messages,
                          entities::LLMConversation& conversation,
                          const base::Context& ctx = base::Context()) {
    base::Result<void> turn = provider.Handle(
        ctx, messages, conversation, nullptr,
        [this](const StreamDelta& delta) { deltas_.push_back(delta); }, nullptr,
        dir_.path().string());
    if (turn) {
      messages.push_back(Message("user", conversation.Prompt->Prompt));
      messages.push_back(Message("virir", conversation.Response->Response));
    }
    return turn;
  }

  testkit::ScopedEnv key_{"ANTHROPIC_API_KEY", "sk-agent-secret"};
  testkit::ScriptDir dir_;
  std::vector<StreamDelta> deltas_;
};

TEST_F(ClaudeCLITest, TwoTurnsOnOneProcessTheSecondSendsOnlyTheNewPrompt) {
  ClaudeCLIProvider provider(providers::testing::WriteFakeClaudeCLI(dir_));
  std::vector<entities::ChatMessage> messages;
  entities::LLMConversation first = Conversation("first");
  ASSERT_TRUE(Turn(provider, messages, first)) << first.ErrorMessage;
  EXPECT_EQ(first.Response->Response, "echo: first");
  EXPECT_EQ(first.Status, "SUCCESS");
  ASSERT_EQ(deltas_.size(), 1u);
  EXPECT_EQ(deltas_[0].Text, "echo: first");
  ASSERT_TRUE(first.Cost);
  EXPECT_EQ(first.Cost->InputTokens, 170);
  EXPECT_FLOAT_EQ(first.Cost->TotalCostUSD, 0.25F);

  entities::LLMConversation second = Conversation("second");
  base::Result<void> turn = Turn(provider, messages, second);
  ASSERT_TRUE(turn) << turn.error().message();
  EXPECT_EQ(second.Response->Response, "echo: second");
  EXPECT_FLOAT_EQ(second.Cost->TotalCostUSD, 0.25F);  // the CLI's total grew by 0.25

  EXPECT_EQ(Starts(), 1u);
  std::vector<nlohmann::json> inputs = Inputs();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_THAT(Texts(inputs[0]), ElementsAre("first"));
  EXPECT_THAT(Texts(inputs[1]), ElementsAre("second"));
  EXPECT_EQ(inputs[1]["type"], "user");
  EXPECT_EQ(inputs[1]["message"]["role"], "user");
  EXPECT_NE(inputs[0]["uuid"], inputs[1]["uuid"]);

  const nlohmann::json args = nlohmann::json::parse(dir_.Read("args.json"));
  const std::vector<std::string> argv = args.get<std::vector<std::string>>();
  auto after = [&](const std::string& flag) {
    auto found = std::find(argv.begin(), argv.end(), flag);
    return found == argv.end() || found + 1 == argv.end() ? std::string("<none>") : *(found + 1);
  };
  EXPECT_EQ(after("--model"), "sonnet");
  EXPECT_EQ(after("--effort"), "high");
  EXPECT_EQ(after("--tools"), "");
  EXPECT_EQ(after("--append-system-prompt"), "Be brief.");
  EXPECT_EQ(after("--allowedTools"), "<none>");
  const nlohmann::json env = nlohmann::json::parse(dir_.Read("env.json"));
  EXPECT_FALSE(env.contains("ANTHROPIC_API_KEY"));
  EXPECT_EQ(env.value("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", ""), "1");
  EXPECT_EQ(env.value("DISABLE_AUTO_COMPACT", ""), "1");
}

TEST_F(ClaudeCLITest, AChangedEffortRebuildsTheSessionFromTheHistory) {
  ClaudeCLIProvider provider(providers::testing::WriteFakeClaudeCLI(dir_));
  std::vector<entities::ChatMessage> messages;
  entities::LLMConversation first = Conversation("first", "high");
  ASSERT_TRUE(Turn(provider, messages, first));
  entities::LLMConversation second = Conversation("second", "low");
  ASSERT_TRUE(Turn(provider, messages, second));

  EXPECT_EQ(Starts(), 2u);
  std::vector<nlohmann::json> inputs = Inputs();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_THAT(Texts(inputs[1]), ElementsAre("Historical Direri message (user):", "first",
                                            "Historical Direri message (virir):", "echo: first",
                                            "Current Direri turn:", "second"));
}

TEST_F(ClaudeCLITest, WebSearchActivityAndCitations) {
  ClaudeCLIProvider provider(providers::testing::WriteFakeClaudeCLI(dir_));
  std::vector<entities::ChatMessage> messages;
  entities::LLMConversation search = Conversation("[search] news", "high", /*web_search=*/true);
  ASSERT_TRUE(Turn(provider, messages, search));
  EXPECT_EQ(search.Response->Response, "Looking.\n\nFound https://example.com/a.");
  ASSERT_EQ(search.Response->Citations.size(), 1u);
  EXPECT_EQ(search.Response->Citations[0].URL, "https://example.com/a");
  std::vector<std::string> tools;
  for (const StreamDelta& delta : deltas_) {
    if (delta.HostedTool) {
      tools.push_back(delta.HostedTool->ID + ":" + delta.HostedTool->Query +
                      (delta.HostedTool->Completed ? ":done" : ""));
    }
  }
  EXPECT_THAT(tools, ElementsAre("tool_1:", "tool_1:direri news", "tool_1::done"));
  const nlohmann::json args = nlohmann::json::parse(dir_.Read("args.json"));
  EXPECT_NE(std::find(args.begin(), args.end(), "--allowedTools"), args.end());
}

TEST_F(ClaudeCLITest, AfterACompactBoundaryTheNextTurnStartsAfresh) {
  ClaudeCLIProvider provider(providers::testing::WriteFakeClaudeCLI(dir_));
  std::vector<entities::ChatMessage> messages;
  entities::LLMConversation compacted = Conversation("[compact] first");
  ASSERT_TRUE(Turn(provider, messages, compacted));
  EXPECT_EQ(compacted.Response->Response, "echo: [compact] first");
  EXPECT_EQ(provider.ProcessID(), 0);  // closed once the answer was in

  entities::LLMConversation next = Conversation("second");
  ASSERT_TRUE(Turn(provider, messages, next));
  EXPECT_EQ(Starts(), 2u);
  std::vector<nlohmann::json> inputs = Inputs();
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_EQ(Texts(inputs[1]).size(), 6u);
  EXPECT_EQ(Texts(inputs[1])[1], "[compact] first");
}

TEST_F(ClaudeCLITest, AFailedTurnClosesTheSession) {
  ClaudeCLIProvider provider(providers::testing::WriteFakeClaudeCLI(dir_));
  struct Case {
    std::string prompt;
    const char* error;
  } cases[] = {
      {"[control]", "Claude requested a control action that Direri does not handle"},
      {"[other]", "Claude returned a result for a different input"},
      {"[toolong]", "context window exceeded: Prompt is too long"},
      {"[failed]",
       "Claude Code turn failed (error_during_execution); check sign-in and model access in "
       "Direri Setup"},
      {"[uncorrelated]", "Claude did not correlate the input; update Claude Code using Setup"},
      {"[badjson]", "invalid Claude stream JSON"},
      {"[exit]", "Claude Code exited without a result; check sign-in and model access in Setup"},
      {" \n ", "Claude Code requires text or an image"},
      {std::string(12 << 20, 'x'), "context window exceeded: Claude input exceeds 12 MiB"},
  };
  std::size_t starts = 0;
  for (const Case& c : cases) {
    std::vector<entities::ChatMessage> messages;
    entities::LLMConversation conversation = Conversation(c.prompt);
    base::Result<void> turn = Turn(provider, messages, conversation);
    const std::string name = c.prompt.substr(0, 20);
    ASSERT_FALSE(turn) << name;
    EXPECT_EQ(turn.error().message(), c.error) << name;
    EXPECT_FALSE(conversation.Response) << name;
    EXPECT_EQ(provider.ProcessID(), 0) << name;
    // A process that was killed before its first line may not have recorded its start.
    if (c.prompt[0] == '[') EXPECT_EQ(Starts(), ++starts) << name;
    EXPECT_EQ(turn.error().Is(ErrContextWindowExceeded),
              c.prompt == "[toolong]" || c.prompt[0] == 'x')
        << name;
  }
}

TEST_F(ClaudeCLITest, ALowerCumulativeCostIsTheTurnsWholeCost) {
  ClaudeCLIProvider provider(providers::testing::WriteFakeClaudeCLI(dir_));
  std::vector<entities::ChatMessage> messages;
  entities::LLMConversation first = Conversation("first");
  ASSERT_TRUE(Turn(provider, messages, first));
  entities::LLMConversation reset = Conversation("[costreset]");
  ASSERT_TRUE(Turn(provider, messages, reset));
  EXPECT_FLOAT_EQ(reset.Cost->TotalCostUSD, 0.1F);
}

TEST_F(ClaudeCLITest, SilenceEndsTheTurn) {
  ClaudeCLIProvider provider(providers::testing::WriteFakeClaudeCLI(dir_));
  entities::LLMConversation conversation = Conversation("[silent]");
  // Started on the real clock; the turn itself runs on one where 180 s pass in 0.36 s.
  ASSERT_TRUE(provider.Prepare(base::Context(), conversation, nullptr, dir_.path().string()));
  const base::Context fast(std::make_shared<base::ScaledClock>(500));
  std::vector<entities::ChatMessage> messages;
  base::Result<void> turn = Turn(provider, messages, conversation, fast);
  ASSERT_FALSE(turn);
  EXPECT_EQ(turn.error().message(),
            "Claude Code stopped responding; next turn will rebuild the session");
  EXPECT_EQ(provider.ProcessID(), 0);
}

TEST_F(ClaudeCLITest, CloseDuringAWaitEndsTheTurnAndTheProvider) {
  ClaudeCLIProvider provider(providers::testing::WriteFakeClaudeCLI(dir_));
  entities::LLMConversation conversation = Conversation("[silent]");
  ASSERT_TRUE(provider.Prepare(base::Context(), conversation, nullptr, dir_.path().string()));
  base::Result<void> turn;
  std::thread waiting([&] {
    std::vector<entities::ChatMessage> messages;
    turn = Turn(provider, messages, conversation);
  });
  // Once the CLI has the line, the turn waits for more.
  while (dir_.Read("input.log").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  provider.Close();
  waiting.join();
  ASSERT_FALSE(turn);
  EXPECT_TRUE(turn.error().Is(base::kCanceled)) << turn.error().message();
  std::vector<entities::ChatMessage> messages;
  entities::LLMConversation later = Conversation("later");
  base::Result<void> refused = Turn(provider, messages, later);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().Is(base::kCanceled));
  EXPECT_EQ(Starts(), 1u);
}

TEST_F(ClaudeCLITest, StartChecks) {
  struct Case {
    const char* name;
    providers::testing::FakeClaudeCLIOptions cli;
    std::string minimum;
    const char* error;
  } cases[] = {
      {"too old",
       {.version = "2.1.205"},
       "",
       "Claude Code 2.1.205 is too old (requires 2.1.206); open Setup in Direri"},
      {"not three numbers",
       {.version = "2.1.206-beta"},
       "",
       "Claude Code 2.1.206-beta is too old (requires 2.1.206); open Setup in Direri"},
      {"below the model's minimum",
       {.version = "2.1.206"},
       "2.2.0",
       "Claude Code 2.1.206 is too old (requires 2.2.0); open Setup in Direri"},
      {"no version", {.version = ""}, "", "could not check Claude Code; open Setup in Direri"},
      {"signed in with a key",
       {.auth_status = R"({"loggedIn":true,"authMethod":"api_key"})"},
       "",
       "Claude Code needs a Claude subscription sign-in; open Setup in Direri"},
      {"signed out",
       {.auth_status = R"({"loggedIn":false,"authMethod":"claude.ai"})"},
       "",
       "Claude Code needs a Claude subscription sign-in; open Setup in Direri"},
      {"status not JSON",
       {.auth_status = "yes"},
       "",
       "Claude Code needs a Claude subscription sign-in; open Setup in Direri"},
  };
  for (const Case& c : cases) {
    testkit::ScriptDir dir;
    std::string path = providers::testing::WriteFakeClaudeCLI(dir, c.cli);
    if (c.cli.version.empty()) path = dir.Write("claude", "#!/bin/sh\nexit 0\n");
    ClaudeCLIProvider provider(path);
    entities::LLMConversation conversation = Conversation("hi");
    conversation.Model->Model->MinimumCLIVersion = c.minimum;
    base::Result<void> prepared =
        provider.Prepare(base::Context(), conversation, nullptr, dir.path().string());
    ASSERT_FALSE(prepared) << c.name;
    EXPECT_EQ(prepared.error().message(), c.error) << c.name;
  }

  for (const char* path : {"", "claude", "bin/claude"}) {
    ClaudeCLIProvider provider(path);
    entities::LLMConversation conversation = Conversation("hi");
    std::vector<entities::ChatMessage> messages;
    base::Result<void> turn = Turn(provider, messages, conversation);
    ASSERT_FALSE(turn) << path;
    EXPECT_EQ(turn.error().message(),
              "Claude Code is not enabled. Open Direri API Keys → Claude Code → Setup");
  }
}

}  // namespace
}  // namespace providers
