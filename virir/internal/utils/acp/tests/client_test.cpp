#include "virir/internal/utils/acp/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "testkit/scoped_env.h"
#include "virir/internal/utils/acp/tests/fake_agent.h"

namespace acp {
namespace {

using nlohmann::json;

TEST(ACPVersionTest, Comparison) {
  struct Case {
    std::string_view a, b;
    std::optional<int> order;
  };
  for (const Case& c : std::vector<Case>{{"1.5.1", "1.5.1", 0},
                                         {"v1.5.1-beta.2", "1.5.1", 0},
                                         {"1.5", "1.5.0", 0},
                                         {"1.5.0", "1.5.1", -1},
                                         {"1.10.0", "1.9.9", 1},
                                         {"2.0.0+build", "1.99.99", 1},
                                         {"1", "1.0.0", std::nullopt},
                                         {"1.2.3.4", "1.0.0", std::nullopt},
                                         {"1.x.0", "1.0.0", std::nullopt},
                                         {"99999999999999999999.0.0", "1.0.0", std::nullopt}}) {
    EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
  }
}

TEST(ACPVersionTest, Checks) {
  testkit::ScriptDir dir;
  EXPECT_EQ(Version(base::Context(), "agy").error().message(),
            "Antigravity executable must be an absolute path");
  EXPECT_EQ(
      *Version(base::Context(), dir.Write("new", "#!/bin/sh\necho 'Antigravity 1.6.2 (abc)'\n")),
      "1.6.2");
  EXPECT_EQ(Version(base::Context(), dir.Write("old", "#!/bin/sh\necho 1.5.0\n")).error().message(),
            "Direri requires Antigravity CLI 1.5.1 or later; found 1.5.0");
  EXPECT_EQ(Version(base::Context(), dir.Write("quiet", "#!/bin/sh\necho agy\n")).error().message(),
            "Antigravity did not report a version");
  EXPECT_EQ(Version(base::Context(), dir.Write("failing", "#!/bin/sh\nexit 2\n")).error().message(),
            "check Antigravity version: exit status 2");
}

class ACPClientTest : public ::testing::Test {
 protected:
  base::Result<std::unique_ptr<Client>> Started(const json& script,
                                                const base::Context& ctx = base::Context()) {
    return Start(ctx, testing::WriteFakeAgent(dir_, script), dir_.path().string(), false);
  }

  // Takes events on a thread of its own until the client ends.
  void Drain(Client& client) {
    drain_ = std::thread([&client, this] {
      while (std::optional<Message> message = client.Events.Pop()) {
        std::lock_guard lock(mu_);
        events_.push_back(*std::move(message));
      }
    });
  }
  void TearDown() override {
    if (drain_.joinable()) drain_.join();
  }

  testkit::ScriptDir dir_;
  std::thread drain_;
  std::mutex mu_;
  std::vector<Message> events_;
};

TEST_F(ACPClientTest, HandshakeSessionsAndOptions) {
  if (!testing::HaveSDK()) return;
  // The agent gets neither the access token nor provider keys.
  testkit::ScopedEnv token("ACCESS_TOKEN", "secret-token");
  testkit::ScopedEnv key("GEMINI_API_KEY", "secret-key");
  testkit::ScopedEnv kept("DIRERI_ACP_TEST_KEEP", "1");
  base::Result<std::unique_ptr<Client>> client =
      Started({{"models", {"gemini-3-pro", "gemini-4-hydrogen"}},
               {"model", "gemini-3-pro"},
               {"levels", {"low", "high"}},
               {"level", "low"}});
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_EQ((*client)->initialized().Info.Version, "1.6.0");
  EXPECT_TRUE((*client)->initialized().Capabilities.AppendSystemPrompt);
  EXPECT_TRUE((*client)->initialized().Capabilities.Image);

  base::Result<Session> session = (*client)->NewSession(base::Context(), "/work", "Be brief.");
  ASSERT_TRUE(session) << session.error().message();
  EXPECT_TRUE(session->SessionID.starts_with("session-"));
  const ConfigOption* model = FindConfigOption(session->ConfigOptions, "model");
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->CurrentValue, "gemini-3-pro");
  EXPECT_TRUE(model->Offers("gemini-4-hydrogen"));
  const ConfigOption* level = FindConfigOption(session->ConfigOptions, "thought_level");
  ASSERT_NE(level, nullptr);
  EXPECT_TRUE(level->Offers("high"));  // from a group

  base::Result<std::vector<ConfigOption>> changed =
      (*client)->SetConfigOption(base::Context(), session->SessionID, "model", "gemini-4-hydrogen");
  ASSERT_TRUE(changed) << changed.error().message();
  EXPECT_EQ(FindConfigOption(*changed, "model")->CurrentValue, "gemini-4-hydrogen");
  (*client)->Close();

  const std::vector<json> log = testing::ReadLog(dir_);
  ASSERT_FALSE(log.empty());
  const std::vector<std::string> env = log.front()["env"];
  EXPECT_EQ(std::ranges::count(env, "ACCESS_TOKEN"), 0);
  EXPECT_EQ(std::ranges::count(env, "GEMINI_API_KEY"), 0);
  EXPECT_EQ(std::ranges::count(env, "DIRERI_ACP_TEST_KEEP"), 1);
  EXPECT_EQ(log.front()["args"], json::array({"acp"}));

  EXPECT_EQ(
      testing::Sent(dir_, "initialize"),
      std::vector<json>{json::parse(
          R"({"protocolVersion":1,"clientInfo":{"name":"direri","title":"Direri","version":"1.0.0"},
                    "clientCapabilities":{"fs":{"readTextFile":false,"writeTextFile":false},
                    "terminal":false,"elicitation":{"form":{}}}})")});
  EXPECT_EQ(testing::Sent(dir_, "session/new"),
            std::vector<json>{json::parse(R"({"cwd":"/work","mcpServers":[],
                "_meta":{"antigravity":{"systemPrompt":{"append":"Be brief."}}}})")});
  const std::vector<json> set = testing::Sent(dir_, "session/set_config_option");
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set[0], json({{"sessionId", session->SessionID},
                          {"configId", "model"},
                          {"value", "gemini-4-hydrogen"}}));
}

TEST_F(ACPClientTest, SystemPromptOnlyForAnAgentThatAppends) {
  if (!testing::HaveSDK()) return;
  base::Result<std::unique_ptr<Client>> client = Started({{"append", false}});
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_FALSE((*client)->initialized().Capabilities.AppendSystemPrompt);
  ASSERT_TRUE((*client)->NewSession(base::Context(), "/work", "Be brief."));
  (*client)->Close();
  const std::vector<json> opened = testing::Sent(dir_, "session/new");
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], json::parse(R"({"cwd":"/work","mcpServers":[]})"));
}

TEST_F(ACPClientTest, StartFailures) {
  if (!testing::HaveSDK()) return;
  base::Result<std::unique_ptr<Client>> old = Started({{"agentVersion", "1.4.9"}});
  ASSERT_FALSE(old);
  EXPECT_EQ(old.error().message(),
            "Direri requires Antigravity CLI 1.5.1 or later; its ACP server is 1.4.9");

  const std::string silent = dir_.Write(
      "silent", "#!/bin/sh\n[ \"$1\" = --version ] && echo 1.6.0 && exit 0\nexec sleep 30\n");
  base::Result<std::unique_ptr<Client>> hung =
      Start(base::Context().WithTimeout(std::chrono::milliseconds(300)), silent,
            dir_.path().string(), false);
  ASSERT_FALSE(hung);
  EXPECT_EQ(hung.error().message(),
            "initialize Antigravity ACP server: Antigravity did not answer initialize: context "
            "deadline exceeded");
}

TEST_F(ACPClientTest, SkipPermissionsIsPassedOn) {
  if (!testing::HaveSDK()) return;
  base::Result<std::unique_ptr<Client>> client = Start(
      base::Context(), testing::WriteFakeAgent(dir_, json::object()), dir_.path().string(), true);
  ASSERT_TRUE(client) << client.error().message();
  (*client)->Close();
  EXPECT_EQ(testing::ReadLog(dir_).front()["args"],
            json::array({"acp", "--dangerously-skip-permissions"}));
}

TEST_F(ACPClientTest, PromptsEventsAndAnswers) {
  if (!testing::HaveSDK()) return;
  base::Result<std::unique_ptr<Client>> client =
      Started({{"turns",
                {{{{"message", "a"}},
                  {{"message", "b"}},
                  {{"usage", {{"totalTokens", 3}, {"inputTokens", 2}, {"outputTokens", 1}}}}},
                 {{{"ask", "fs/read_text_file"}}},
                 {{{"hang", true}}},
                 {{{"exit", 3}}}}}});
  ASSERT_TRUE(client) << client.error().message();
  base::Result<Session> session = (*client)->NewSession(base::Context(), "/", "");
  ASSERT_TRUE(session) << session.error().message();
  const std::string prompt = R"({"sessionId":")" + session->SessionID + R"(","prompt":[]})";

  // The answer comes after both chunks, and says so.
  base::Result<Pending> first = (*client)->Send("session/prompt", prompt);
  ASSERT_TRUE(first);
  std::string result;
  ASSERT_TRUE(first->Wait(base::Context(), &result));
  EXPECT_EQ(json::parse(result)["stopReason"], "end_turn");
  std::vector<Message> taken;
  while (taken.size() < first->EventsBefore()) taken.push_back(*(*client)->Events.Pop());
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_EQ(taken[1].Sequence, 2u);
  EXPECT_EQ(json::parse(taken[1].Params)["update"]["content"]["text"], "b");

  // A request of the agent arrives on Events and is answered with write.
  Drain(**client);
  base::Result<Pending> second = (*client)->Send("session/prompt", prompt);
  ASSERT_TRUE(second);
  std::thread answer([&] {
    while (true) {
      {
        std::lock_guard lock(mu_);
        auto it = std::ranges::find_if(events_, &Message::IsRequest);
        if (it != events_.end()) {
          Message reply;
          reply.ID = it->ID;
          reply.Error = RPCError{-32601, "no tools here"};
          ASSERT_TRUE((*client)->write(reply));
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  ASSERT_TRUE(second->Wait(base::Context()));
  answer.join();

  base::Result<Pending> hung = (*client)->Send("session/prompt", prompt);
  ASSERT_TRUE(hung);
  base::Result<void> waited =
      hung->Wait(base::Context().WithTimeout(std::chrono::milliseconds(100)));
  EXPECT_EQ(waited.error().message(),
            "Antigravity did not answer session/prompt: context deadline exceeded");
  Message cancel;
  cancel.Method = "session/cancel";
  cancel.Params = R"({"sessionId":")" + session->SessionID + R"("})";
  ASSERT_TRUE((*client)->write(cancel));

  base::Result<Pending> last = (*client)->Send("session/prompt", prompt);
  ASSERT_TRUE(last);
  base::Result<void> exited = last->Wait(base::Context());
  EXPECT_EQ(
      exited.error().message(),
      "Antigravity exited during session/prompt: Antigravity exited: exit status 3; signed out");
  EXPECT_TRUE((*client)->Err());
  (*client)->Close();

  const std::vector<json> log = testing::ReadLog(dir_);
  EXPECT_TRUE(std::ranges::any_of(log, [](const json& entry) {
    return entry.contains("askError") && entry["askError"]["message"] == "no tools here";
  }));
  EXPECT_EQ(testing::Sent(dir_, "session/cancel").size(), 1u);
}

TEST_F(ACPClientTest, AWriteToAnAgentThatStopsReadingEndsWithTheContext) {
  // Answers "initialize", then reads nothing more.
  const std::string stuck = dir_.Write("stuck", R"py(#!/usr/bin/python3
import json, sys, time
if sys.argv[1:] == ["--version"]:
    print("1.6.0")
    sys.exit(0)
request = json.loads(sys.stdin.readline())
print(json.dumps({"jsonrpc": "2.0", "id": request["id"], "result": {}}), flush=True)
time.sleep(60)
)py");
  base::Result<std::unique_ptr<Client>> client =
      Start(base::Context(), stuck, dir_.path().string(), false);
  ASSERT_TRUE(client) << client.error().message();
  const std::string big = "{\"text\":\"" + std::string(4 << 20, 'x') + "\"}";
  base::Result<Pending> sent = (*client)->Send(
      base::Context().WithTimeout(std::chrono::milliseconds(200)), "session/prompt", big);
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().message(), "context deadline exceeded");
  Message note;
  note.Method = "session/cancel";
  EXPECT_FALSE((*client)->write(note));  // the input is closed
}

TEST_F(ACPClientTest, ErrorAnswersAndTheStartContext) {
  if (!testing::HaveSDK()) return;
  auto [ctx, cancel] = base::Context().WithCancel();
  base::Result<std::unique_ptr<Client>> client = Started({{"sessionError", "sign in first"}}, ctx);
  ASSERT_TRUE(client) << client.error().message();
  Drain(**client);
  base::Result<Session> session = (*client)->NewSession(base::Context(), "/", "");
  ASSERT_FALSE(session);
  EXPECT_EQ(session.error().message(), "Antigravity session/new failed: sign in first");
  cancel();
  drain_.join();  // the queue closes once the agent is gone
  EXPECT_TRUE((*client)->Err());
  EXPECT_FALSE((*client)->NewSession(base::Context(), "/", ""));
}

}  // namespace
}  // namespace acp
