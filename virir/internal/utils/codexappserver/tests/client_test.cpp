#include "virir/internal/utils/codexappserver/client.h"

#include <gtest/gtest.h>

#include <thread>

#include "testkit/script_dir.h"

namespace codexappserver {
namespace {

// An app server: "--version" prints the version; requests are answered by method ("echo": the
// params, "fail": an error, "silent": nothing, "exit": standard error and exit status 3,
// "garbage": a line that is not JSON), each answer after a notification.
std::string FakeServer(const std::string& version) {
  return R"py(#!/usr/bin/python3
import json, sys
if sys.argv[1:] == ["--version"]:
    print("codex-cli )py" +
         version + R"py(")
    sys.exit(0)
count = 0
for line in sys.stdin:
    message = json.loads(line)
    if "id" not in message:
        continue
    count += 1
    print(json.dumps({"method": "note", "params": {"n": count}}), flush=True)
    method = message["method"]
    if method == "initialize":
        print(json.dumps({"id": message["id"], "result": {}}), flush=True)
    elif method == "echo":
        print(json.dumps({"id": message["id"], "result": message["params"]}), flush=True)
    elif method == "fail":
        print(json.dumps({"id": message["id"], "error": {"code": -1, "message": "bad thing"}}), flush=True)
    elif method == "exit":
        sys.stderr.write("boom\n")
        sys.exit(3)
    elif method == "garbage":
        print("not json", flush=True)
    elif method == "flood":
        sys.stdout.write('{"method":"n"}\n' * 70000)
        print(json.dumps({"id": message["id"], "result": {}}), flush=True)
)py";
}

TEST(CodexVersionTest, Comparison) {
  EXPECT_EQ(compareVersions("0.160.0-alpha.2", "0.160.0"), 0);
  EXPECT_EQ(compareVersions("0.160", "0.160.0"), 0);
  EXPECT_EQ(compareVersions("1.2.3.4", "1.2.0"), 0);
  EXPECT_LT(compareVersions("0.159.9", "0.160.0"), 0);
  EXPECT_GT(compareVersions("0.161.0", "0.160.0"), 0);
  EXPECT_GT(compareVersions("1.0.0", "0.999.999"), 0);
  EXPECT_EQ(compareVersions("x.y", "0.0.0"), 0);
}

TEST(CodexVersionTest, Checks) {
  testkit::ScriptDir dir;
  EXPECT_EQ(Version(base::Context(), "codex").error().message(),
            "Codex executable must be an absolute path");
  EXPECT_EQ(*Version(base::Context(), dir.Write("new", FakeServer("0.160.0"))), "0.160.0");
  EXPECT_EQ(Version(base::Context(), dir.Write("old", FakeServer("0.159.12"))).error().message(),
            "Direri requires Codex CLI 0.160.0 or later; found 0.159.12");
  EXPECT_EQ(Version(base::Context(), dir.Write("quiet", "#!/bin/sh\n")).error().message(),
            "Codex did not report a version");
  EXPECT_EQ(Version(base::Context(), dir.Write("failing", "#!/bin/sh\nexit 2\n")).error().message(),
            "check Codex version: exit status 2");
}

class CodexClientTest : public ::testing::Test {
 protected:
  std::unique_ptr<Client> Started(const base::Context& ctx = base::Context()) {
    base::Result<std::unique_ptr<Client>> client =
        Start(ctx, dir_.Write("codex", FakeServer("0.160.0")), dir_.path().string());
    EXPECT_TRUE(client) << client.error().message();
    return client ? *std::move(client) : nullptr;
  }

  testkit::ScriptDir dir_;
};

TEST_F(CodexClientTest, CallsAndEvents) {
  std::unique_ptr<Client> client = Started();
  ASSERT_TRUE(client);
  std::vector<std::string> events;
  std::thread drain([&] {
    while (std::optional<Message> message = client->Events.Pop()) events.push_back(message->Params);
  });

  std::string result;
  ASSERT_TRUE(client->Call(base::Context(), "echo", R"({"a":[1,2]})", &result));
  EXPECT_EQ(result, R"({"a":[1,2]})");
  ASSERT_TRUE(client->Call(base::Context(), "echo", "", &result));
  EXPECT_EQ(result, "{}");
  base::Result<void> failed = client->Call(base::Context(), "fail", "{}");
  EXPECT_EQ(failed.error().message(), "Codex fail failed: bad thing");
  base::Result<void> silent =
      client->Call(base::Context().WithTimeout(std::chrono::milliseconds(200)), "silent", "{}");
  EXPECT_EQ(silent.error().message(), "Codex did not answer silent: context deadline exceeded");
  EXPECT_FALSE(client->Err());

  base::Result<void> exited = client->Call(base::Context(), "exit", "{}");
  EXPECT_EQ(exited.error().message(),
            "Codex exited during exit: Codex exited: exit status 3; boom");
  drain.join();  // the queue closes once the server has ended
  EXPECT_EQ(events, (std::vector<std::string>{R"({"n":1})", R"({"n":2})", R"({"n":3})",
                                              R"({"n":4})", R"({"n":5})", R"({"n":6})"}));
  client->Close();
  client->Close();
}

TEST_F(CodexClientTest, AnInvalidLineEndsTheServer) {
  std::unique_ptr<Client> client = Started();
  ASSERT_TRUE(client);
  std::thread drain([&] {
    while (client->Events.Pop()) {
    }
  });
  base::Result<void> garbage = client->Call(base::Context(), "garbage", "{}");
  ASSERT_FALSE(garbage);
  EXPECT_TRUE(garbage.error().message().starts_with(
      "Codex exited during garbage: invalid Codex JSON-RPC frame: "))
      << garbage.error().message();
  drain.join();
}

TEST_F(CodexClientTest, AnOwnerThatStopsTakingEventsEndsTheServer) {
  std::unique_ptr<Client> client = Started();
  ASSERT_TRUE(client);
  base::Result<void> flood = client->Call(base::Context(), "flood", "{}");
  ASSERT_FALSE(flood);
  EXPECT_EQ(flood.error().message(), "Codex exited during flood: Codex event queue is full");
}

TEST_F(CodexClientTest, TheStartContextClosesTheClient) {
  auto [ctx, cancel] = base::Context().WithCancel();
  std::unique_ptr<Client> client = Started(ctx);
  ASSERT_TRUE(client);
  std::thread drain([&] {
    while (client->Events.Pop()) {
    }
  });
  cancel();
  drain.join();  // closed once the server is gone
  ASSERT_TRUE(client->Err());
  EXPECT_FALSE(client->Call(base::Context(), "echo", "{}"));
}

TEST_F(CodexClientTest, AServerThatIgnoresTheStopSignalIsKilled) {
  // Real time: a scaled clock would also shorten the version check's limit below what a busy
  // machine needs to start the program. Close waits its 2 s of grace once.
  base::Context ctx;
  const std::string path = dir_.Write("codex", R"py(#!/usr/bin/python3
import json, signal, sys
if sys.argv[1:] == ["--version"]:
    print("0.170.0")
    sys.exit(0)
signal.signal(signal.SIGTERM, signal.SIG_IGN)
for line in sys.stdin:
    message = json.loads(line)
    if message.get("method") == "initialize":
        print(json.dumps({"id": message["id"], "result": {}}), flush=True)
while True:
    signal.pause()
)py");
  base::Result<std::unique_ptr<Client>> client = Start(ctx, path, dir_.path().string());
  ASSERT_TRUE(client) << client.error().message();
  (*client)->Close();
  ASSERT_TRUE((*client)->Err());
  EXPECT_EQ((*client)->Err()->message(), "Codex exited: signal: Killed; ");
}

TEST_F(CodexClientTest, AFailedHandshake) {
  const std::string path =
      dir_.Write("codex", "#!/bin/sh\n[ \"$1\" = --version ] && echo 0.160.0 && exit 0\nexit 0\n");
  base::Result<std::unique_ptr<Client>> client = Start(base::Context(), path, "/");
  ASSERT_FALSE(client);
  // The server is gone before or while the request is written.
  EXPECT_TRUE(client.error().message().starts_with("initialize Codex app-server: "))
      << client.error().message();
}

// Answers "account/read" with an account when started in a folder holding "signed-in", and
// "model/list" with pages p1 -> p2 -> end, or, in a folder holding "looping", p1 -> p2 -> p2.
constexpr const char* kCatalogueServer = R"py(#!/usr/bin/python3
import json, os, sys
if sys.argv[1:] == ["--version"]:
    print("0.160.0")
    sys.exit(0)
signed_in = os.path.exists("signed-in")
looping = os.path.exists("looping")
pages = {None: ([{"id": "a", "model": "gpt-a", "displayName": "A", "isDefault": True,
                  "supportedReasoningEfforts": [{"reasoningEffort": "low"}, {"reasoningEffort": "high"}]},
                 {"id": "b", "hidden": True}], "p2"),
         "p2": ([{"id": "c", "serviceTiers": [{"id": "flex", "name": "Flex"}]}], "p2" if looping else None)}
for line in sys.stdin:
    message = json.loads(line)
    if "id" not in message:
        continue
    method = message["method"]
    if method == "initialize":
        result = {}
    elif method == "account/read":
        result = {"account": {"type": "chatgpt", "planType": "pro"} if signed_in else None}
    elif method == "model/list":
        data, cursor = pages[message["params"].get("cursor")]
        result = {"data": data, "nextCursor": cursor}
    print(json.dumps({"id": message["id"], "result": result}), flush=True)
)py";

TEST_F(CodexClientTest, AccountAndModels) {
  const std::string path = dir_.Write("codex", kCatalogueServer);
  {
    base::Result<std::unique_ptr<Client>> client = Start(base::Context(), path, dir_.path());
    ASSERT_TRUE(client) << client.error().message();
    EXPECT_EQ((*client)->ReadAccount(base::Context()).error().message(),
              "Codex is not signed in; run `codex login`");
    base::Result<std::vector<Model>> models = (*client)->Models(base::Context());
    ASSERT_TRUE(models) << models.error().message();
    ASSERT_EQ(models->size(), 2u);
    EXPECT_EQ((*models)[0].Model, "gpt-a");
    EXPECT_TRUE((*models)[0].IsDefault);
    EXPECT_EQ((*models)[0].Efforts(), (std::vector<std::string>{"low", "high"}));
    EXPECT_EQ((*models)[1].ID, "c");
    EXPECT_EQ((*models)[1].ServiceTiers.at(0).Name, "Flex");
  }
  dir_.Write("signed-in", "");
  dir_.Write("looping", "");
  base::Result<std::unique_ptr<Client>> client = Start(base::Context(), path, dir_.path());
  ASSERT_TRUE(client) << client.error().message();
  base::Result<Account> account = (*client)->ReadAccount(base::Context());
  ASSERT_TRUE(account) << account.error().message();
  EXPECT_EQ(account->Type, "chatgpt");
  EXPECT_EQ(account->PlanType, "pro");
  // A server that hands back a cursor it gave before would be asked forever.
  EXPECT_EQ((*client)->Models(base::Context()).error().message(),
            "Codex model/list repeated cursor \"p2\"");
}

}  // namespace
}  // namespace codexappserver
