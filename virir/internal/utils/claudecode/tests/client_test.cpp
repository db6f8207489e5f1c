#include "virir/internal/utils/claudecode/client.h"

#include <gtest/gtest.h>

#include <thread>

#include "testkit/scoped_env.h"
#include "testkit/script_dir.h"

namespace claudecode {
namespace {

constexpr const char* kSessionID = "3f2b6a8e-1c2d-4e5f-8a9b-0c1d2e3f4a5b";

// Claude Code in stream mode: control requests are answered by subtype ("ok": success with
// {"x": 1}, "bare": success without a response, "refuse": an error, "twice": an answer to an
// unknown id first, then the real one twice, "exit": standard error and exit status 1), each
// after an event line.
std::string FakeClaude(const std::string& version) {
  return R"py(#!/usr/bin/python3
import json, sys
if sys.argv[1:] == ["--version"]:
    print(")py" +
         version + R"py( (Claude Code)")
    sys.exit(0)
def answer(request_id, response):
    print(json.dumps({"type": "control_response", "response": dict(response, request_id=request_id)}), flush=True)
for line in sys.stdin:
    message = json.loads(line)
    if message.get("type") != "control_request":
        continue
    subtype = message["request"]["subtype"]
    rid = message["request_id"]
    print(json.dumps({"type": "stream_event", "subtype": subtype}), flush=True)
    if subtype == "ok":
        answer(rid, {"subtype": "success", "response": {"x": 1}})
    elif subtype == "bare":
        answer(rid, {"subtype": "success"})
    elif subtype == "refuse":
        answer(rid, {"subtype": "error", "error": "not allowed"})
    elif subtype == "twice":
        answer("someone-else", {"subtype": "success", "response": {"other": True}})
        answer(rid, {"subtype": "success", "response": {"n": 1}})
        answer(rid, {"subtype": "success", "response": {"n": 2}})
    elif subtype == "exit":
        sys.stderr.write("  fatal: gone  \n")
        sys.exit(1)
)py";
}

Options Defaults(std::string path, std::string dir) {
  Options options;
  options.Path = std::move(path);
  options.Dir = std::move(dir);
  options.SessionID = kSessionID;
  return options;
}

TEST(ClaudeArgumentsTest, IsolatedAndResumed) {
  Options options = Defaults("/bin/claude", "/tmp");
  options.Isolated = true;
  options.PermissionMode = "dontAsk";
  options.NoSessionPersistence = true;
  EXPECT_EQ(Arguments(options), (std::vector<std::string>{"-p",
                                                          "--input-format",
                                                          "stream-json",
                                                          "--output-format",
                                                          "stream-json",
                                                          "--include-partial-messages",
                                                          "--replay-user-messages",
                                                          "--verbose",
                                                          "--permission-prompt-tool",
                                                          "stdio",
                                                          "--setting-sources",
                                                          "",
                                                          "--strict-mcp-config",
                                                          "--mcp-config",
                                                          R"({"mcpServers":{}})",
                                                          "--tools",
                                                          "",
                                                          "--session-id",
                                                          kSessionID,
                                                          "--permission-mode",
                                                          "dontAsk",
                                                          "--no-session-persistence"}));

  Options resumed = Defaults("/bin/claude", "/tmp");
  resumed.Resume = true;
  resumed.Model = "opus";
  resumed.Effort = "high";
  resumed.AllowBypass = true;
  resumed.AppendSystemPrompt = "Be brief.";
  std::vector<std::string> args = Arguments(resumed);
  EXPECT_EQ(args[11], "user,project,local");
  EXPECT_EQ(std::vector<std::string>(args.begin() + 12, args.end()),
            (std::vector<std::string>{"--resume=" + std::string(kSessionID), "--model", "opus",
                                      "--effort", "high", "--allow-dangerously-skip-permissions",
                                      "--append-system-prompt", "Be brief."}));
}

TEST(ClaudeEnvironmentTest, WithheldNames) {
  testkit::ScopedEnv claudecode("CLAUDECODE", "1");
  testkit::ScopedEnv token("ACCESS_TOKEN", "t");
  testkit::ScopedEnv key("ANTHROPIC_API_KEY", "k");
  testkit::ScopedEnv bedrock("CLAUDE_CODE_USE_BEDROCK", "1");
  auto has = [](const std::vector<std::string>& env, std::string_view name) {
    for (const std::string& variable : env) {
      if (variable.substr(0, variable.find('=')) == name) return true;
    }
    return false;
  };
  const std::vector<std::string> plain = Environment(false);
  EXPECT_FALSE(has(plain, "CLAUDECODE"));
  EXPECT_TRUE(has(plain, "ACCESS_TOKEN"));
  EXPECT_TRUE(has(plain, "ANTHROPIC_API_KEY"));
  const std::vector<std::string> isolated = Environment(true);
  for (const char* name :
       {"CLAUDECODE", "ACCESS_TOKEN", "ANTHROPIC_API_KEY", "CLAUDE_CODE_USE_BEDROCK"}) {
    EXPECT_FALSE(has(isolated, name)) << name;
  }
  EXPECT_TRUE(has(isolated, "PATH"));
  std::vector<std::string> names = WithheldNames(true);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ACCESS_TOKEN", "ANTHROPIC_API_KEY", "CLAUDECODE",
                                             "CLAUDE_CODE_USE_BEDROCK"}));
}

TEST(ClaudeStartTest, RefusedBeforeRunning) {
  testkit::ScriptDir dir;
  EXPECT_EQ(Start(base::Context(), Defaults("claude", "/")).error().message(),
            "Claude executable must be an absolute path");
  Options bad_id = Defaults(dir.Write("claude", FakeClaude("2.1.211")), "/");
  bad_id.SessionID = "session-1";
  EXPECT_TRUE(
      Start(base::Context(), bad_id).error().message().starts_with("invalid Claude session ID: "));
  const std::pair<std::string, bool> versions[] = {
      {"2.1.211", true},  {"3.0.0", true},    {"2.2.0", true},        {"2.1.210", false},
      {"2.0.999", false}, {"1.9.500", false}, {"version two", false},
  };
  for (const auto& [version, accepted] : versions) {
    base::Result<std::unique_ptr<Client>> client =
        Start(base::Context(), Defaults(dir.Write("claude", FakeClaude(version)), "/"));
    EXPECT_EQ(client.has_value(), accepted) << version;
    if (!accepted) {
      EXPECT_EQ(client.error().message(),
                "direct Claude sessions require Claude Code 2.1.211 or later");
    }
  }
}

TEST(ClaudeClientTest, RequestsAnswersAndEvents) {
  testkit::ScriptDir dir;
  base::Result<std::unique_ptr<Client>> started = Start(
      base::Context(), Defaults(dir.Write("claude", FakeClaude("2.1.211")), dir.path().string()));
  ASSERT_TRUE(started) << started.error().message();
  Client& client = **started;

  base::Result<Frame> ok = client.Request(base::Context(), Frame{{"subtype", "ok"}});
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_EQ(ok->dump(), R"({"x":1})");
  base::Result<Frame> bare = client.Request(base::Context(), Frame{{"subtype", "bare"}});
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->dump(), "{}");
  base::Result<Frame> refused = client.Request(base::Context(), Frame{{"subtype", "refuse"}});
  EXPECT_EQ(refused.error().message(), "Claude control failed: not allowed");
  base::Result<Frame> twice = client.Request(base::Context(), Frame{{"subtype", "twice"}});
  EXPECT_EQ(twice->dump(), R"({"n":1})");
  base::Result<Frame> waited = client.Request(
      base::Context().WithTimeout(std::chrono::milliseconds(200)), Frame{{"subtype", "silent"}});
  EXPECT_EQ(waited.error().message(), "context deadline exceeded");

  base::Result<Frame> exited = client.Request(base::Context(), Frame{{"subtype", "exit"}});
  EXPECT_EQ(exited.error().message(),
            "Claude control stream closed: Claude exited: exit status 1; fatal: gone");
  std::vector<std::string> subtypes;
  while (std::optional<Frame> event = client.Events.Pop()) {
    subtypes.push_back((*event)["subtype"].get<std::string>());
  }
  EXPECT_EQ(subtypes,
            (std::vector<std::string>{"ok", "bare", "refuse", "twice", "silent", "exit"}));
  client.Close();
  client.Close();
}

TEST(ClaudeClientTest, ACleanExitLeavesNoError) {
  testkit::ScriptDir dir;
  const std::string path = dir.Write("claude", R"(#!/bin/sh
[ "$1" = --version ] && echo 2.1.300 && exit 0
echo '{"type":"system"}'
)");
  base::Result<std::unique_ptr<Client>> started = Start(base::Context(), Defaults(path, "/"));
  ASSERT_TRUE(started);
  EXPECT_TRUE((*started)->Events.Pop());
  EXPECT_FALSE((*started)->Events.Pop());
  EXPECT_FALSE((*started)->Err());
}

TEST(ClaudeClientTest, AnInvalidLineAndAStubbornProcess) {
  testkit::ScriptDir dir;
  const std::string garbage = dir.Write("garbage", R"(#!/bin/sh
[ "$1" = --version ] && echo 2.1.211 && exit 0
echo '[1,2]'
sleep 1000
)");
  base::Result<std::unique_ptr<Client>> started = Start(base::Context(), Defaults(garbage, "/"));
  ASSERT_TRUE(started);
  EXPECT_FALSE((*started)->Events.Pop());
  ASSERT_TRUE((*started)->Err());
  EXPECT_TRUE((*started)->Err()->message().starts_with("invalid Claude JSON frame: "));

  // Real time: a scaled clock would also shorten the version check's limit below what a busy
  // machine needs to start the program. Close waits its 2 s of grace once.
  base::Context fast;
  const std::string stubborn = dir.Write("stubborn", R"(#!/usr/bin/python3
import signal, sys
if sys.argv[1:] == ["--version"]:
    print("2.1.211")
    sys.exit(0)
signal.signal(signal.SIGTERM, signal.SIG_IGN)
print('{"type":"ready"}', flush=True)
while True:
    signal.pause()
)");
  base::Result<std::unique_ptr<Client>> client = Start(fast, Defaults(stubborn, "/"));
  ASSERT_TRUE(client) << client.error().message();
  EXPECT_TRUE((*client)->Events.Pop());  // it runs and ignores SIGTERM from here on
  (*client)->Close();
  ASSERT_TRUE((*client)->Err());
  EXPECT_EQ((*client)->Err()->message(), "Claude exited: signal: Killed; ");
}

}  // namespace
}  // namespace claudecode
