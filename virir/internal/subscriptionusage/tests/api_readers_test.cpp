#include <gtest/gtest.h>

#include <map>
#include <string>

#include "testkit/fake_http_server.h"
#include "virir/internal/subscriptionusage/api_readers.h"

namespace subscriptionusage {
namespace {

const std::string kRightArrow = "\u2192";

Entry Fresh(std::string provider = "x_api") {
  Entry entry;
  entry.Provider = std::move(provider);
  entry.ConnectionStatus = kConnectionUnknown;
  entry.UsageStatus = kUsageUnavailable;
  return entry;
}

TEST(APIReadersTest, SourcesInOrderWithTrimmedKeys) {
  const std::map<std::string, std::string> keys = {
      {"groq", "g"},
      {"grok", " "},
      {"gemini", "ge"},
      {"anthropic", "an"},
      {"openai", " oa\n"},
      {"openrouter", ""},
      {"openrouter_management", "m"},
      {"deepseek", "d"},
      {"elevenlabs", "e"},
  };
  std::vector<std::string> got;
  for (const APISource& source : configuredAPIs(keys)) {
    got.push_back(source.provider + "=" + source.display_name + "=" + source.key);
  }
  const std::vector<std::string> want = {
      "elevenlabs_api=ElevenLabs API=e",
      "deepseek_api=DeepSeek API=d",
      "openrouter_api=OpenRouter API=m",
      "openai_api=OpenAI API=oa",
      "anthropic_api=Anthropic API=an",
      "gemini_api=Gemini API=ge",
      "groq_api=Groq API=g",
  };
  EXPECT_EQ(got, want);
  EXPECT_TRUE(configuredAPIs({}).empty());
}

TEST(APIReadersTest, ConfiguredOnlyMakesNoRequest) {
  Entry entry = Fresh();
  unavailableAPI(base::Context(), "key", entry);
  EXPECT_EQ(entry.ConnectionStatus, "configured");
  EXPECT_EQ(entry.UsageStatus, "unavailable");
  EXPECT_EQ(entry.Message,
            "API key configured. Account usage is not supported by this integration yet.");
}

TEST(APIReadersTest, StatusTable) {
  struct Case {
    unsigned status;
    std::string body, connection, usage, message;
  };
  const Case cases[] = {
      {200, R"({"tier":"creator","character_count":250,"character_limit":1000,
                "next_character_count_reset_unix":1767225600})",
       "connected", "available",
       "Plan allowance; additional paid usage may have a separate limit."},
      {200, "<html>", "configured", "unavailable", "Could not read API usage. Try again later."},
      {401, "{}", "reauth_required", "unavailable",
       "API key was rejected. Check API Keys settings."},
      {403, "{}", "configured", "unavailable",
       "This API key does not have permission to read usage."},
      {429, "{}", "configured", "unavailable",
       "The usage endpoint is rate limited. Try again later."},
      {301, "{}", "configured", "unavailable", "Could not read API usage. Try again later."},
      {500, "{}", "configured", "unavailable", "Could not read API usage. Try again later."},
  };
  for (const Case& c : cases) {
    testkit::FakeHttpServer server;
    server.Serve("/v1/user/subscription", c.body, "application/json", c.status);
    Entry entry = Fresh();
    readElevenLabs(base::Context(), server.Url(""), "xi-key", entry);
    EXPECT_EQ(entry.ConnectionStatus, c.connection) << c.status;
    EXPECT_EQ(entry.UsageStatus, c.usage) << c.status;
    EXPECT_EQ(entry.Message, c.message) << c.status;
    const std::vector<testkit::HttpRequestRecord> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u) << c.status;  // a redirect is never followed
    EXPECT_EQ(requests[0].headers.find("xi-api-key")->second, "xi-key");
    EXPECT_EQ(requests[0].headers.find("accept")->second, "application/json");
    if (c.status == 200 && c.usage == "available") {
      EXPECT_EQ(entry.Plan, "creator");
      ASSERT_EQ(entry.Windows.size(), 1u);
      const Window& window = *entry.Windows[0];
      EXPECT_EQ(window.ID, "plan");
      EXPECT_EQ(window.Label, "Plan allowance");
      EXPECT_EQ(window.Unit, "characters");
      EXPECT_EQ(window.UsedAmount, 250);
      EXPECT_EQ(window.LimitAmount, 1000);
      EXPECT_EQ(window.RemainingAmount, 750);
      EXPECT_EQ(window.UsedPercent, 25);
      EXPECT_EQ(window.ResetsAt->UnixSeconds(), 1767225600);
    }
  }
}

TEST(APIReadersTest, AnUnreachableServerLeavesTheReadFailure) {
  Entry entry = Fresh();
  readDeepSeek(base::Context(), "http://127.0.0.1:1", "k", entry);
  EXPECT_EQ(entry.ConnectionStatus, "configured");
  EXPECT_EQ(entry.Message, "Could not read API usage. Try again later.");
}

TEST(APIReadersTest, ElevenLabsWithoutLimitKeepsThePlan) {
  testkit::FakeHttpServer server;
  server.Serve("/v1/user/subscription", R"({"tier":"free","character_count":10})",
               "application/json");
  Entry entry = Fresh();
  readElevenLabs(base::Context(), server.Url(""), "k", entry);
  EXPECT_EQ(entry.Plan, "free");
  EXPECT_TRUE(entry.Windows.empty());
  EXPECT_EQ(entry.ConnectionStatus, "connected");
  EXPECT_EQ(entry.Message, "The provider did not return usage amounts.");
}

TEST(APIReadersTest, DeepSeekBalances) {
  testkit::FakeHttpServer server;
  server.Serve("/user/balance", R"({"is_available":false,"balance_infos":[
      {"currency":"EUR","total_balance":"3.00"},{"currency":"USD","total_balance":"-1.5"},
      {"currency":"CNY","total_balance":"abc"},{"currency":"CNY","total_balance":"20"}]})",
               "application/json");
  Entry entry = Fresh();
  readDeepSeek(base::Context(), server.Url(""), "ds-key", entry);
  EXPECT_EQ(server.Requests().at(0).headers.find("authorization")->second, "Bearer ds-key");
  ASSERT_EQ(entry.Windows.size(), 2u);
  EXPECT_EQ(entry.Windows[0]->ID, "USD");
  EXPECT_EQ(entry.Windows[0]->Label, "Available balance");
  EXPECT_EQ(entry.Windows[0]->RemainingAmount, -1.5);
  EXPECT_FALSE(entry.Windows[0]->UsedPercent);
  EXPECT_EQ(entry.Windows[1]->ID, "CNY");
  EXPECT_EQ(entry.UsageStatus, "available");
  EXPECT_EQ(entry.Message,
            "Prepaid balance, including grants. No quota percentage is available. The provider "
            "reports insufficient balance for API calls.");

  testkit::FakeHttpServer euro;
  euro.Serve("/user/balance",
             R"({"is_available":true,"balance_infos":[{"currency":"EUR","total_balance":"3"}]})",
             "application/json");
  Entry euro_entry = Fresh();
  readDeepSeek(base::Context(), euro.Url(""), "k", euro_entry);
  EXPECT_TRUE(euro_entry.Windows.empty());
  EXPECT_EQ(euro_entry.UsageStatus, "unavailable");
  EXPECT_EQ(euro_entry.Message, "The provider did not return usage amounts.");
}

struct OpenRouterCase {
  std::string name;
  std::string key, management;
  std::string key_body;
  unsigned key_status = 200;
  std::string credits_body;
  unsigned credits_status = 200;
  std::string connection, usage, message;
  std::vector<std::string> windows;  // id|label|used|limit|remaining|percent
};

std::string Describe(const Window& window) {
  auto amount = [](const std::optional<double>& value) {
    return value ? std::to_string(*value) : std::string("-");
  };
  return window.ID + "|" + window.Label + "|" + amount(window.UsedAmount) + "|" +
         amount(window.LimitAmount) + "|" + amount(window.RemainingAmount) + "|" +
         amount(window.UsedPercent);
}

TEST(APIReadersTest, OpenRouterCombinations) {
  const std::string key_only =
      "This API key only; account balance and other workspace limits may differ.";
  const std::string needs_management =
      "Account balance requires an optional management key in AI Providers " + kRightArrow +
      " OpenRouter.";
  const OpenRouterCase cases[] = {
      {"management key only",
       "",
       "mk",
       "",
       200,
       R"({"data":{"total_credits":20,"total_usage":5.5}})",
       200,
       "connected",
       "available",
       "Balance belongs to the management key's account.",
       {"account_balance|Account credit balance|-|-|14.500000|-"}},
      {"key above its cap",
       "k",
       "",
       R"({"data":{"limit":10,"limit_remaining":12.5,"limit_reset":"yearly","usage":3}})",
       200,
       "",
       200,
       "connected",
       "available",
       key_only + " " + needs_management,
       {"key_cap|API key spending cap|0.000000|10.000000|12.500000|0.000000"}},
      {"weekly cap",
       "k",
       "",
       R"({"data":{"limit":10,"limit_remaining":4,"limit_reset":"weekly"}})",
       200,
       "",
       200,
       "connected",
       "available",
       key_only + " " + needs_management,
       {"key_cap|API key spending cap \u00b7 weekly|6.000000|10.000000|4.000000|60.000000"}},
      {"rejected management key",
       "k",
       "mk",
       R"({"data":{"limit":null,"usage":2.25}})",
       200,
       "{}",
       401,
       "connected",
       "available",
       key_only +
           " No key spending cap was reported. Account balance unavailable: Management key "
           "was rejected. Check AI Providers " +
           kRightArrow + " OpenRouter.",
       {"key_usage|API key total spending|2.250000|-|-|-"}},
      {"incomplete credits and both",
       "k",
       "mk",
       R"({"data":{"limit":5,"limit_remaining":5,"limit_reset":"daily"}})",
       200,
       R"({"data":{"total_credits":20}})",
       200,
       "connected",
       "available",
       key_only + " Account balance unavailable: The provider did not return complete account "
                  "credit totals.",
       {"key_cap|API key spending cap \u00b7 daily|0.000000|5.000000|5.000000|0.000000"}},
      {"nothing read",
       "k",
       "mk",
       "{}",
       500,
       "{}",
       429,
       "configured",
       "unavailable",
       "Could not read API usage. Try again later. Account balance unavailable: The usage "
       "endpoint is rate limited. Try again later.",
       {}},
      {"balance before key",
       "k",
       "mk",
       R"({"data":{"usage":1}})",
       200,
       R"({"data":{"total_credits":3,"total_usage":4}})",
       200,
       "connected",
       "available",
       key_only +
           " No key spending cap was reported. Balance belongs to the management key's account.",
       {"account_balance|Account credit balance|-|-|-1.000000|-",
        "key_usage|API key total spending|1.000000|-|-|-"}},
  };
  for (const OpenRouterCase& c : cases) {
    testkit::FakeHttpServer server;
    if (!c.key.empty()) server.Serve("/api/v1/key", c.key_body, "application/json", c.key_status);
    if (!c.management.empty()) {
      server.Serve("/api/v1/credits", c.credits_body, "application/json", c.credits_status);
    }
    Entry entry = Fresh("openrouter_api");
    readOpenRouter(base::Context(), server.Url(""), c.key, c.management, entry);
    EXPECT_EQ(entry.ConnectionStatus, c.connection) << c.name;
    EXPECT_EQ(entry.UsageStatus, c.usage) << c.name;
    EXPECT_EQ(entry.Message, c.message) << c.name;
    std::vector<std::string> windows;
    for (const auto& window : entry.Windows) windows.push_back(Describe(*window));
    EXPECT_EQ(windows, c.windows) << c.name;
    std::size_t expected_requests = (c.key.empty() ? 0 : 1) + (c.management.empty() ? 0 : 1);
    const std::vector<testkit::HttpRequestRecord> requests = server.Requests();
    EXPECT_EQ(requests.size(), expected_requests) << c.name;
    for (const testkit::HttpRequestRecord& request : requests) {
      const std::string bearer = request.target == "/api/v1/key" ? c.key : c.management;
      EXPECT_EQ(request.headers.find("authorization")->second, "Bearer " + bearer) << c.name;
    }
  }
}

}  // namespace
}  // namespace subscriptionusage
