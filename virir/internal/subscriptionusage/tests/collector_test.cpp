#include "virir/internal/subscriptionusage/collector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/task_group.h"
#include "schemas/rules/ids/uuid.h"
#include "testkit/fake_http_server.h"
#include "testkit/scoped_env.h"
#include "testkit/script_dir.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/subscriptionusage/tests/fake_clis.h"

namespace subscriptionusage {
namespace {

using testing::FakeAntigravity;
using testing::FakeClaude;
using testing::FakeCodex;

// A settable UTC clock.
struct ManualClock {
  std::shared_ptr<std::atomic<std::int64_t>> seconds =
      std::make_shared<std::atomic<std::int64_t>>(1772357400);  // 2026-03-01T09:30:00Z
  entities::Clock clock() const {
    return [s = seconds] { return entities::Time::FromUnix(s->load()); };
  }
  void Advance(std::int64_t by) { *seconds += by; }
};

// Every line of a "<name>.seen" record.
std::vector<nlohmann::json> Seen(const testkit::ScriptDir& dir, const std::string& name) {
  std::vector<nlohmann::json> lines;
  const std::string text = dir.Read(name + ".seen");
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(nlohmann::json::parse(text.substr(start, end - start)));
  }
  return lines;
}

bool HasName(const nlohmann::json& seen, const std::string& name) {
  for (const auto& env : seen["env"]) {
    if (env == name) return true;
  }
  return false;
}

constexpr const char* kRateLimits = R"({
  "rateLimits": {"primary": {"usedPercent": 25, "windowDurationMins": 300, "resetsAt": 1772370000},
                 "secondary": {"usedPercent": 60, "windowDurationMins": 10080, "resetsAt": 1772800000}},
  "rateLimitsByLimitId": {},
  "rateLimitResetCredits": null})";

constexpr const char* kClaudeUsage = R"({"subscription_type": "max", "rate_limits_available": true,
  "rate_limits": {"limits": [{"kind": "five_hour", "group": "session", "percent": 10,
                              "resets_at": "2026-03-01T12:00:00Z"}]}})";

constexpr const char* kAgyUsage = R"({"status": "SUCCESS", "command": {"data": {"groups": [
  {"name": "Gemini Pro", "buckets": [{"id": "pro", "window": "5h", "remaining_fraction": 0.25}]}]}}})";

class CollectorTest : public ::testing::Test {
 protected:
  testkit::ScriptDir dir_;
  testkit::ScopedEnv home_{"HOME", dir_.path().c_str()};
  testkit::ScopedEnv tmpdir_{"TMPDIR", dir_.path().c_str()};
  testkit::ScopedEnv codex_home_{"CODEX_HOME", "/codex-home"};
  testkit::ScopedEnv codex_other_{"CODEX_SANDBOX", "1"};
  testkit::ScopedEnv access_token_{"ACCESS_TOKEN", "secret"};
  testkit::ScopedEnv openai_key_{"OPENAI_API_KEY", "sk-secret"};
  testkit::ScopedEnv anthropic_{"ANTHROPIC_API_KEY", "sk-ant"};
  testkit::ScopedEnv claude_code_{"CLAUDE_CODE_USE_BEDROCK", "1"};
  testkit::ScopedEnv claudecode_{"CLAUDECODE", "1"};
  testkit::ScopedEnv gemini_{"GEMINI_API_KEY", "g"};
  ManualClock clock_;
};

TEST_F(CollectorTest, ReadsEverySourceInOrder) {
  testkit::FakeHttpServer server;
  server.Serve(
      "/user/balance",
      R"({"is_available":true,"balance_infos":[{"currency":"USD","total_balance":"7.5"}]})",
      "application/json");
  Options options;
  options.CodexPath = dir_.Write(
      "codex",
      FakeCodex("0.160.0", R"({"account": {"type": "chatgpt", "planType": "plus"}})", kRateLimits));
  options.ClaudePath = " " +
                       dir_.Write("claude", FakeClaude("2.1.211", R"({"loggedIn": true,
      "authMethod": "claude.ai"})",
                                                       kClaudeUsage)) +
                       " ";
  options.AntigravityPath = dir_.Write("agy", FakeAntigravity(kAgyUsage));
  options.WorkstationID = "ws-1";
  options.WorkstationName = "Studio Mac";
  options.APIKeys = {{"deepseek", "ds"}, {"groq", "gq"}, {"openai", "  "}};
  Settings settings;
  settings.now = clock_.clock();
  settings.api_addresses.deepseek = server.Url("");
  Collector collector(options, settings);

  entities::Ref<entities::SubscriptionUsageArtifact> snapshot = collector.Read(base::Context());
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->WorkstationID, "ws-1");
  EXPECT_EQ(snapshot->CheckedAt.UnixSeconds(), 1772357400);
  EXPECT_EQ(Summary(snapshot.get()),
            "Connected usage snapshot on Studio Mac, checked 2026-03-01T09:30:00Z.\n"
            "Codex (plus): 5-hour limit: 75% left (resets 2026-03-01T13:00:00Z); 7-day limit: "
            "40% left (resets 2026-03-06T12:26:40Z)\n"
            "Claude Code (max): 5-hour limit: 90% left (resets 2026-03-01T12:00:00Z)\n"
            "Antigravity: Gemini Pro \u00b7 5-hour limit: 25% left\n"
            "DeepSeek API: Available balance; 7.5 USD remaining. Prepaid balance, including "
            "grants. No quota percentage is available.\n"
            "Groq API: API key configured. Account usage is not supported by this integration "
            "yet.\n");
  std::vector<std::string> statuses;
  for (const auto& entry : snapshot->Providers) {
    statuses.push_back(entry->Provider + ":" + entry->ConnectionStatus + ":" + entry->UsageStatus +
                       (entry->ObservedAt ? ":observed" : ""));
  }
  const std::vector<std::string> want = {
      "codex:connected:available:observed",       "claude_code:connected:available:observed",
      "antigravity:connected:available:observed", "deepseek_api:connected:available:observed",
      "groq_api:configured:unavailable",
  };
  EXPECT_EQ(statuses, want);

  // What the CLIs were given.
  const std::vector<nlohmann::json> codex = Seen(dir_, "codex");
  ASSERT_EQ(codex.size(), 2u);
  EXPECT_EQ(codex[1]["argv"], nlohmann::json::array({"app-server"}));
  EXPECT_EQ(codex[1]["cwd"], dir_.path().string());
  for (const auto& seen : codex) {
    EXPECT_TRUE(HasName(seen, "CODEX_HOME"));
    EXPECT_FALSE(HasName(seen, "CODEX_SANDBOX"));
    EXPECT_FALSE(HasName(seen, "ACCESS_TOKEN"));
    EXPECT_FALSE(HasName(seen, "OPENAI_API_KEY"));
    EXPECT_FALSE(HasName(seen, "GEMINI_API_KEY"));
  }
  const std::vector<nlohmann::json> claude = Seen(dir_, "claude");
  ASSERT_EQ(claude.size(), 3u);
  EXPECT_EQ(claude[0]["argv"], nlohmann::json::array({"auth", "status", "--json"}));
  const nlohmann::json& stream = claude[2];
  EXPECT_EQ(stream["cwd"], dir_.path().string());
  std::vector<std::string> argv = stream["argv"];
  ASSERT_GE(argv.size(), 20u);
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 10, argv.begin() + 17),
            (std::vector<std::string>{"--setting-sources", "", "--strict-mcp-config",
                                      "--mcp-config", R"({"mcpServers":{}})", "--tools", ""}));
  EXPECT_EQ(argv[17], "--session-id");
  EXPECT_TRUE(rules::ids::ParseUuid(argv[18]));
  EXPECT_EQ(std::vector<std::string>(argv.begin() + 19, argv.end()),
            (std::vector<std::string>{"--permission-mode", "dontAsk", "--no-session-persistence"}));
  for (const auto& seen : claude) {
    for (const char* name :
         {"CLAUDECODE", "ACCESS_TOKEN", "ANTHROPIC_API_KEY", "CLAUDE_CODE_USE_BEDROCK"}) {
      EXPECT_FALSE(HasName(seen, name)) << name;
    }
  }
  const std::vector<nlohmann::json> agy = Seen(dir_, "agy");
  ASSERT_EQ(agy.size(), 1u);
  EXPECT_EQ(agy[0]["argv"], nlohmann::json::array({"-p", "/usage", "--output-format", "json"}));
  const std::string agy_dir = agy[0]["cwd"];
  EXPECT_NE(agy_dir.find("/direri-agy-usage-"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(agy_dir));  // removed after the read
  EXPECT_FALSE(HasName(agy[0], "GEMINI_API_KEY"));
  EXPECT_FALSE(HasName(agy[0], "ACCESS_TOKEN"));
}

TEST_F(CollectorTest, FailingCLIsLeaveTheirEntries) {
  Options options;
  options.CodexPath = dir_.Write("codex", FakeCodex("0.159.9", "null", "{}"));
  options.ClaudePath = dir_.Write("claude", "#!/bin/sh\necho 'not json'\n");
  Settings settings;
  settings.now = clock_.clock();
  Collector collector(options, settings);
  entities::Ref<entities::SubscriptionUsageArtifact> snapshot = collector.Read(base::Context());
  ASSERT_EQ(snapshot->Providers.size(), 2u);
  for (const auto& entry : snapshot->Providers) {
    EXPECT_EQ(entry->ConnectionStatus, "unknown") << entry->Provider;
    EXPECT_EQ(entry->Message, "Could not check this connection. Try again later.");
    EXPECT_FALSE(entry->ObservedAt);
  }
}

TEST_F(CollectorTest, SignedOutAndOtherSignIns) {
  Options options;
  options.CodexPath =
      dir_.Write("codex", FakeCodex("0.161.0-alpha.1", R"({"account": null})", "{}"));
  options.ClaudePath = dir_.Write("claude", FakeClaude("2.1.211", R"({"loggedIn": false})", "{}"));
  Settings settings;
  settings.now = clock_.clock();
  entities::Ref<entities::SubscriptionUsageArtifact> signed_out =
      Collector(options, settings).Read(base::Context());
  ASSERT_EQ(signed_out->Providers.size(), 2u);
  EXPECT_EQ(signed_out->Providers[0]->ConnectionStatus, "reauth_required");
  EXPECT_EQ(signed_out->Providers[0]->Message, "Sign in to Codex in Setup to check usage.");
  EXPECT_EQ(signed_out->Providers[1]->ConnectionStatus, "reauth_required");
  EXPECT_EQ(signed_out->Providers[1]->Message, "Sign in to Claude Code in Setup to check usage.");

  options.CodexPath =
      dir_.Write("codex", FakeCodex("0.160.0", R"({"account": {"type": "apiKey"}})", "{}"));
  options.ClaudePath = dir_.Write(
      "claude", FakeClaude("2.1.211", R"({"loggedIn": true, "authMethod": "api_key"})", "{}"));
  entities::Ref<entities::SubscriptionUsageArtifact> other =
      Collector(options, settings).Read(base::Context());
  EXPECT_EQ(other->Providers[0]->UsageStatus, "not_applicable");
  EXPECT_EQ(other->Providers[0]->Message,
            "This connection does not report ChatGPT subscription usage.");
  EXPECT_EQ(other->Providers[1]->UsageStatus, "not_applicable");
  EXPECT_TRUE(other->Providers[1]->ObservedAt);

  // A Claude Code too old for the stream mode: signed in, usage unreadable.
  options.ClaudePath = dir_.Write(
      "claude", FakeClaude("2.1.210", R"({"loggedIn": true, "authMethod": "claude.ai"})", "{}"));
  options.CodexPath.clear();
  entities::Ref<entities::SubscriptionUsageArtifact> old =
      Collector(options, settings).Read(base::Context());
  EXPECT_EQ(old->Providers[0]->ConnectionStatus, "connected");
  EXPECT_EQ(old->Providers[0]->Message,
            "Usage could not be read. Retry later or update Claude Code in Setup.");
}

TEST_F(CollectorTest, SnapshotIsKeptForAMinute) {
  Options options;
  options.APIKeys = {{"gemini", "g"}};
  Settings settings;
  settings.now = clock_.clock();
  Collector collector(options, settings);
  entities::Ref<entities::SubscriptionUsageArtifact> first = collector.Read(base::Context());
  clock_.Advance(10);
  EXPECT_EQ(collector.Read(base::Context()), first);
  clock_.Advance(51);
  entities::Ref<entities::SubscriptionUsageArtifact> later = collector.Read(base::Context());
  EXPECT_NE(later, first);
  EXPECT_EQ(later->CheckedAt.UnixSeconds(), first->CheckedAt.UnixSeconds() + 61);

  // A read under an ended context is returned but not kept.
  clock_.Advance(61);
  auto [ended, cancel] = base::Context().WithCancel();
  cancel();
  entities::Ref<entities::SubscriptionUsageArtifact> cancelled = collector.Read(ended);
  ASSERT_TRUE(cancelled);
  EXPECT_EQ(cancelled->Providers.size(), 1u);
  EXPECT_NE(collector.Read(base::Context()), cancelled);
}

TEST_F(CollectorTest, EmptyOptionsGiveAnEmptySnapshot) {
  Settings settings;
  settings.now = clock_.clock();
  Options options;
  options.CodexPath = "  ";
  options.WorkstationName = "Studio Mac";
  entities::Ref<entities::SubscriptionUsageArtifact> snapshot =
      Collector(options, settings).Read(base::Context());
  EXPECT_TRUE(snapshot->Providers.empty());
  EXPECT_TRUE(Artifact(snapshot).empty());
  EXPECT_EQ(Summary(snapshot.get()),
            "Connected usage snapshot on Studio Mac, checked 2026-03-01T09:30:00Z.\n"
            "No providers are connected in this session.\n");
}

TEST_F(CollectorTest, ASlowSourceEndsAfterItsLimit) {
  // 30 s of the reader's limit pass in 30 ms; the CLI never answers.
  base::Context ctx(std::make_shared<base::ScaledClock>(1000));
  Options options;
  options.AntigravityPath = dir_.Write("agy", "#!/bin/sh\nexec sleep 1000\n");
  options.APIKeys = {{"grok", "x"}};
  Settings settings;
  settings.now = clock_.clock();
  entities::Ref<entities::SubscriptionUsageArtifact> snapshot =
      Collector(options, settings).Read(ctx);
  ASSERT_EQ(snapshot->Providers.size(), 2u);
  EXPECT_EQ(snapshot->Providers[0]->ConnectionStatus, "unknown");
  EXPECT_EQ(snapshot->Providers[1]->ConnectionStatus, "configured");
}

TEST_F(CollectorTest, ConcurrentReadsShareOneSnapshot) {
  Options options;
  options.APIKeys = {{"anthropic", "a"}};
  Settings settings;
  settings.now = clock_.clock();
  Collector collector(options, settings);
  entities::Ref<entities::SubscriptionUsageArtifact> results[4];
  {
    base::TaskGroup readers;
    for (auto& result : results) {
      readers.Start([&](const base::Context& ctx) { result = collector.Read(ctx); });
    }
    readers.Wait();
  }
  for (const auto& result : results) EXPECT_EQ(result, results[0]);
}

}  // namespace
}  // namespace subscriptionusage
