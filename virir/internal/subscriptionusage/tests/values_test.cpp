#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "virir/internal/entities/json.h"
#include "virir/internal/subscriptionusage/cli_answers.h"
#include "virir/internal/subscriptionusage/summary.h"
#include "virir/internal/subscriptionusage/values.h"

namespace subscriptionusage {
namespace {

using entities::json::Document;

Document Json(std::string_view text) {
  base::Result<Document> document = entities::json::Parse(text);
  EXPECT_TRUE(document) << text;
  return document ? *document : Document();
}

entities::Time At(std::string_view text) { return *entities::ParseRfc3339(text); }

TEST(ValuesTest, PercentAmountsAndLabels) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(percent(42.5), 42.5);
  EXPECT_EQ(percent(0), 0);
  EXPECT_EQ(percent(100), 100);
  for (double bad : {120.0, -1.0, inf, std::nan("")}) EXPECT_FALSE(percent(bad)) << bad;
  EXPECT_FALSE(percent(std::nullopt));
  EXPECT_EQ(nonnegative(0), 0);
  EXPECT_EQ(nonnegative(1e9), 1e9);
  for (double bad : {-0.01, inf, std::nan("")}) EXPECT_FALSE(nonnegative(bad)) << bad;

  const std::pair<std::int64_t, std::string> labels[] = {
      {300, "5-hour limit"}, {10080, "7-day limit"}, {1440, "1-day limit"}, {90, "90-minute limit"},
      {0, "0-minute limit"}, {60, "1-hour limit"},   {2880, "2-day limit"}, {45, "45-minute limit"},
  };
  for (const auto& [minutes, label] : labels) EXPECT_EQ(durationLabel(minutes), label);
}

TEST(ValuesTest, TimesOutsideTextFormAreLeftOut) {
  EXPECT_EQ(unixTime(1767225600)->UnixSeconds(), 1767225600);
  EXPECT_FALSE(unixTime(1e300));  // would make a snapshot that cannot be encoded
  EXPECT_FALSE(unixTime(std::nan("")));
  EXPECT_EQ(rfc3339Time("2026-03-01T09:30:00.25+01:00")->UnixSeconds(),
            At("2026-03-01T08:30:00Z").UnixSeconds());
  EXPECT_FALSE(rfc3339Time("next week"));
}

TEST(ValuesTest, AmountWindowPercentage) {
  EXPECT_EQ(amountWindow("a", "A", "USD", 5, 10, 5)->UsedPercent, 50);
  EXPECT_EQ(amountWindow("a", "A", "USD", 15, 10, 0)->UsedPercent, 100);
  EXPECT_FALSE(amountWindow("a", "A", "USD", 5, 0, 0)->UsedPercent);
  EXPECT_FALSE(amountWindow("a", "A", "USD", std::nullopt, 10, 5)->UsedPercent);
}

TEST(SummaryTest, AmountsPrintInShortestForm) {
  const std::pair<double, std::string> cases[] = {
      {12.5, "12.5"},     {0, "0"},           {1e6, "1e+06"},  {1234567, "1.234567e+06"},
      {999999, "999999"}, {0.0001, "0.0001"}, {1e-5, "1e-05"}, {-3, "-3"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FormatAmount(value), text) << value;
}

entities::Ref<entities::SubscriptionUsageArtifact> Snapshot() {
  auto snapshot = std::make_shared<entities::SubscriptionUsageArtifact>();
  snapshot->WorkstationID = "ws-1";
  snapshot->WorkstationName = "Studio Mac";
  snapshot->CheckedAt = At("2026-03-01T09:30:00.75Z");
  return snapshot;
}

TEST(SummaryTest, EmptySnapshotHasNoCard) {
  auto snapshot = Snapshot();
  EXPECT_EQ(Summary(snapshot.get()),
            "Connected usage snapshot on Studio Mac, checked 2026-03-01T09:30:00Z.\n"
            "No providers are connected in this session.\n");
  EXPECT_TRUE(Artifact(snapshot).empty());
  EXPECT_EQ(Summary(nullptr), "");
}

TEST(SummaryTest, EntriesLineByLine) {
  auto snapshot = Snapshot();
  auto codex = std::make_shared<Entry>();
  codex->DisplayName = "Codex";
  codex->Plan = "plus";
  auto five = std::make_shared<Window>();
  five->Label = "5-hour limit";
  five->UsedPercent = 25.4;
  five->ResetsAt = At("2026-03-01T12:00:00Z");
  auto week = std::make_shared<Window>();
  week->Label = "7-day limit";
  week->UsedPercent = 90;
  week->ResetsAt = At("2026-03-05T00:00:00.5Z");
  codex->Windows = {five, week};

  auto claude = std::make_shared<Entry>();
  claude->DisplayName = "Claude Code";
  claude->Message = "Sign in to Claude Code in Setup to check usage.";

  auto api = std::make_shared<Entry>();
  api->DisplayName = "ElevenLabs API";
  api->Message = "Plan allowance; additional paid usage may have a separate limit.";
  api->Windows = {amountWindow("plan", "Plan allowance", "characters", 250000, 1000000, 750000)};
  auto unknown = std::make_shared<Window>();
  unknown->Label = "Weird window";
  unknown->UsedPercent = percent(120);
  api->Windows.push_back(unknown);

  auto credits_entry = std::make_shared<Entry>();
  credits_entry->DisplayName = "Codex";
  credits_entry->Message = "Usage is unavailable for this Codex connection.";
  credits_entry->ResetCredits = std::make_shared<entities::SubscriptionResetCredits>();
  credits_entry->ResetCredits->AvailableCount = 2;
  auto credit = std::make_shared<entities::SubscriptionResetCredit>();
  credit->Title = "Usage limit reset";
  credit->Status = "available";
  credit->ExpiresAt = At("2026-04-01T00:00:00Z");
  auto forever = std::make_shared<entities::SubscriptionResetCredit>(*credit);
  forever->ExpiresAt.reset();
  credits_entry->ResetCredits->Credits = {credit, forever};

  snapshot->Providers = {codex, claude, api, credits_entry};
  EXPECT_EQ(Summary(snapshot.get()),
            "Connected usage snapshot on Studio Mac, checked 2026-03-01T09:30:00Z.\n"
            "Codex (plus): 5-hour limit: 75% left (resets 2026-03-01T12:00:00Z); 7-day limit: "
            "10% left (resets 2026-03-05T00:00:00Z)\n"
            "Claude Code: Sign in to Claude Code in Setup to check usage.\n"
            "ElevenLabs API: Plan allowance: 75% left; 750000 characters remaining; 250000 "
            "characters used; limit 1e+06 characters; Weird window: usage unavailable. Plan "
            "allowance; additional paid usage may have a separate limit.\n"
            "Codex: Usage is unavailable for this Codex connection.; 2 usage limit resets "
            "available; reset details unavailable; Usage limit reset (available) expires "
            "2026-04-01T00:00:00Z; Usage limit reset (available) has no expiration\n");

  std::vector<entities::Ref<entities::Artifact>> card = Artifact(snapshot);
  ASSERT_EQ(card.size(), 1u);
  EXPECT_EQ(card[0]->Title, "Connected usage");
  EXPECT_EQ(card[0]->ReplaceKey, "subscription_usage/ws-1");
  EXPECT_EQ(card[0]->SubscriptionUsage, snapshot);
}

Entry Fresh() {
  Entry entry;
  entry.ConnectionStatus = kConnectionUnknown;
  entry.UsageStatus = kUsageUnavailable;
  entry.Message = "Could not check this connection. Try again later.";
  return entry;
}

TEST(CodexAnswersTest, Account) {
  struct Case {
    std::string answer;
    bool goes_on;
    std::string connection, usage, plan, message;
  };
  const Case cases[] = {
      {R"({"account":null})", false, "reauth_required", "unavailable", "",
       "Sign in to Codex in Setup to check usage."},
      {R"({})", false, "reauth_required", "unavailable", "",
       "Sign in to Codex in Setup to check usage."},
      {R"({"account":{"type":"apiKey","planType":""}})", false, "connected", "not_applicable", "",
       "This connection does not report ChatGPT subscription usage."},
      {R"({"account":{"type":"chatgpt","planType":"plus"}})", true, "connected", "unavailable",
       "plus", "Usage is unavailable for this Codex connection."},
      {R"({"account":"oops"})", false, "unknown", "unavailable", "",
       "Could not check this connection. Try again later."},
  };
  for (const Case& c : cases) {
    Entry entry = Fresh();
    EXPECT_EQ(codexAccount(Json(c.answer), entry), c.goes_on) << c.answer;
    EXPECT_EQ(entry.ConnectionStatus, c.connection) << c.answer;
    EXPECT_EQ(entry.UsageStatus, c.usage) << c.answer;
    EXPECT_EQ(entry.Plan, c.plan) << c.answer;
    EXPECT_EQ(entry.Message, c.message) << c.answer;
  }
}

TEST(CodexAnswersTest, OneBucketWithoutLimitMap) {
  Entry entry = Fresh();
  codexRateLimits(Json(R"({"rateLimitsByLimitId":{},"rateLimits":{
      "primary":{"usedPercent":12,"windowDurationMins":300,"resetsAt":1767225600},
      "secondary":{"usedPercent":130,"windowDurationMins":10080,"resetsAt":0}}})"),
                  entry);
  ASSERT_EQ(entry.Windows.size(), 2u);
  EXPECT_EQ(entry.Windows[0]->ID, "codex/0");
  EXPECT_EQ(entry.Windows[0]->Label, "5-hour limit");
  EXPECT_EQ(entry.Windows[0]->UsedPercent, 12);
  EXPECT_EQ(entry.Windows[0]->DurationMinutes, 300u);
  EXPECT_EQ(entry.Windows[0]->ResetsAt->UnixSeconds(), 1767225600);
  EXPECT_EQ(entry.Windows[1]->ID, "codex/1");
  EXPECT_EQ(entry.Windows[1]->Label, "7-day limit");
  EXPECT_FALSE(entry.Windows[1]->UsedPercent);
  EXPECT_FALSE(entry.Windows[1]->ResetsAt);
  EXPECT_FALSE(entry.ResetCredits);
  EXPECT_EQ(entry.UsageStatus, "available");
  EXPECT_EQ(entry.Message, "");
}

TEST(CodexAnswersTest, SeveralBucketsAreLabelledByNameOrKey) {
  Entry entry = Fresh();
  codexRateLimits(Json(R"({"rateLimitsByLimitId":{
      "zeta":{"primary":{"usedPercent":1,"windowDurationMins":90}},
      "alpha":{"primary":{"usedPercent":2},"secondary":{"usedPercent":3}},
      "named":{"limitName":"GPT-5 Pro","primary":{"usedPercent":4,"windowDurationMins":300}},
      "gone":null}})"),
                  entry);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& window : entry.Windows) got.emplace_back(window->ID, window->Label);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"alpha/0", "alpha \u00b7 Current window"},
      {"alpha/1", "alpha \u00b7 Additional window"},
      {"named/0", "GPT-5 Pro \u00b7 5-hour limit"},
      {"zeta/0", "zeta \u00b7 90-minute limit"},
  };
  EXPECT_EQ(got, want);
}

TEST(CodexAnswersTest, ResetCredits) {
  Entry listed = Fresh();
  codexRateLimits(Json(R"({"rateLimitResetCredits":{"availableCount":3,"credits":[
      {"title":"","status":"","grantedAt":0},
      {"title":"Late","status":"available","expiresAt":1800000000,"grantedAt":1700000000},
      {"title":"Soon","status":"available","expiresAt":1760000000}]}})"),
                  listed);
  ASSERT_TRUE(listed.ResetCredits);
  EXPECT_EQ(listed.ResetCredits->AvailableCount, 3);
  EXPECT_TRUE(listed.ResetCredits->DetailsAvailable);
  ASSERT_EQ(listed.ResetCredits->Credits.size(), 3u);
  EXPECT_EQ(listed.ResetCredits->Credits[0]->Title, "Soon");
  EXPECT_EQ(listed.ResetCredits->Credits[1]->Title, "Late");
  EXPECT_EQ(listed.ResetCredits->Credits[1]->GrantedAt->UnixSeconds(), 1700000000);
  EXPECT_EQ(listed.ResetCredits->Credits[2]->Title, "Usage limit reset");
  EXPECT_EQ(listed.ResetCredits->Credits[2]->Status, "unknown");
  EXPECT_FALSE(listed.ResetCredits->Credits[2]->GrantedAt);
  EXPECT_EQ(listed.UsageStatus, "available");

  Entry empty_list = Fresh();
  codexRateLimits(Json(R"({"rateLimitResetCredits":{"availableCount":0,"credits":[]}})"),
                  empty_list);
  EXPECT_TRUE(empty_list.ResetCredits->DetailsAvailable);
  EXPECT_TRUE(empty_list.ResetCredits->Credits.empty());

  Entry missing_list = Fresh();
  codexRateLimits(Json(R"({"rateLimitResetCredits":{"availableCount":1}})"), missing_list);
  EXPECT_FALSE(missing_list.ResetCredits->DetailsAvailable);
}

TEST(ClaudeAnswersTest, AuthStatus) {
  struct Case {
    std::string output;
    bool succeeded, goes_on;
    std::string connection, usage, message;
  };
  const std::string unknown = "Could not check this connection. Try again later.";
  const Case cases[] = {
      {"not json", true, false, "unknown", "unavailable", unknown},
      {R"({"loggedIn":false})", false, false, "reauth_required", "unavailable",
       "Sign in to Claude Code in Setup to check usage."},
      {R"({"loggedIn":true,"authMethod":"claude.ai"})", false, false, "unknown", "unavailable",
       unknown},
      {R"({"loggedIn":true,"authMethod":"api_key"})", true, false, "connected", "not_applicable",
       "This connection does not use a Claude subscription."},
      {R"({"loggedIn":true,"authMethod":"claude.ai"})", true, true, "connected", "unavailable",
       "Usage could not be read. Retry later or update Claude Code in Setup."},
  };
  for (const Case& c : cases) {
    Entry entry = Fresh();
    EXPECT_EQ(claudeAuthStatus(c.output, c.succeeded, entry), c.goes_on) << c.output;
    EXPECT_EQ(entry.ConnectionStatus, c.connection) << c.output;
    EXPECT_EQ(entry.UsageStatus, c.usage) << c.output;
    EXPECT_EQ(entry.Message, c.message) << c.output;
  }
}

TEST(ClaudeAnswersTest, UsageLimits) {
  Entry entry = Fresh();
  claudeUsage(Json(R"({"subscription_type":"max","rate_limits_available":true,"rate_limits":{
      "limits":[
        {"kind":"weekly_opus","group":"weekly","percent":40,"resets_at":"2026-03-05T10:00:00.123Z",
         "scope":{"model":{"display_name":"Opus"}}},
        {"kind":"five_hour","group":"session","percent":101,"resets_at":"soon"},
        {"kind":"extra_usage_cap","group":"other","percent":5,"scope":{"surface":"web"}}]},
      "five_hour":{"utilization":99}})"),
              entry);
  EXPECT_EQ(entry.Plan, "max");
  ASSERT_EQ(entry.Windows.size(), 3u);
  EXPECT_EQ(entry.Windows[0]->ID, "weekly_opus/0");
  EXPECT_EQ(entry.Windows[0]->Label, "7-day limit \u00b7 Opus");
  EXPECT_EQ(entry.Windows[0]->DurationMinutes, 10080u);
  EXPECT_EQ(entry.Windows[0]->UsedPercent, 40);
  EXPECT_EQ(entry.Windows[0]->ResetsAt->UnixSeconds(), At("2026-03-05T10:00:00Z").UnixSeconds());
  EXPECT_EQ(entry.Windows[1]->Label, "5-hour limit");
  EXPECT_EQ(entry.Windows[1]->DurationMinutes, 300u);
  EXPECT_FALSE(entry.Windows[1]->UsedPercent);
  EXPECT_FALSE(entry.Windows[1]->ResetsAt);
  EXPECT_EQ(entry.Windows[2]->ID, "extra_usage_cap/2");
  EXPECT_EQ(entry.Windows[2]->Label, "extra usage cap \u00b7 web");
  EXPECT_FALSE(entry.Windows[2]->DurationMinutes);
  EXPECT_EQ(entry.UsageStatus, "available");
  EXPECT_EQ(entry.Message, "");
}

TEST(ClaudeAnswersTest, OlderFieldsAndUnavailableLimits) {
  Entry older = Fresh();
  claudeUsage(Json(R"({"rate_limits_available":true,"rate_limits":{"limits":[]},
      "seven_day_sonnet":{"utilization":20,"resets_at":"2026-03-02T00:00:00Z"}})"),
              older);
  ASSERT_EQ(older.Windows.size(), 1u);
  EXPECT_EQ(older.Windows[0]->ID, "seven_day_sonnet");
  EXPECT_EQ(older.Windows[0]->Label, "7-day limit \u00b7 Sonnet");
  EXPECT_EQ(older.Windows[0]->DurationMinutes, 10080u);
  EXPECT_EQ(older.Windows[0]->UsedPercent, 20);

  Entry unavailable = Fresh();
  claudeUsage(Json(R"({"subscription_type":"pro","rate_limits_available":false})"), unavailable);
  EXPECT_EQ(unavailable.Plan, "pro");
  EXPECT_EQ(unavailable.Message, "Claude could not fetch plan usage. Try again later.");
  EXPECT_TRUE(unavailable.Windows.empty());
}

TEST(AntigravityAnswersTest, Usage) {
  Entry entry = Fresh();
  antigravityUsage(R"({"status":"SUCCESS","command":{"data":{"groups":[
      {"name":"Gemini Pro","buckets":[
        {"id":"pro-5h","window":"5h","remaining_fraction":0.25,"reset_time":"2026-03-01T14:00:00Z"},
        {"id":"pro-week","window":"weekly","remaining_fraction":1,"reset_time":"1969-12-31T00:00:00Z"},
        {"id":"no-fraction","window":"daily"}]},
      {"name":"Flash","buckets":[{"id":"flash","window":"daily","remaining_fraction":0.5}]}]}}})",
                   entry);
  EXPECT_EQ(entry.ConnectionStatus, "connected");
  ASSERT_EQ(entry.Windows.size(), 3u);
  EXPECT_EQ(entry.Windows[0]->ID, "pro-5h");
  EXPECT_EQ(entry.Windows[0]->Label, "Gemini Pro \u00b7 5-hour limit");
  EXPECT_EQ(entry.Windows[0]->UsedPercent, 75);
  EXPECT_EQ(entry.Windows[0]->DurationMinutes, 300u);
  EXPECT_TRUE(entry.Windows[0]->ResetsAt);
  EXPECT_EQ(entry.Windows[1]->Label, "Gemini Pro \u00b7 7-day limit");
  EXPECT_EQ(entry.Windows[1]->UsedPercent, 0);
  EXPECT_FALSE(entry.Windows[1]->ResetsAt);
  EXPECT_EQ(entry.Windows[2]->Label, "Flash \u00b7 daily");
  EXPECT_FALSE(entry.Windows[2]->DurationMinutes);
  EXPECT_EQ(entry.UsageStatus, "available");
  EXPECT_EQ(entry.Message, "");
}

TEST(AntigravityAnswersTest, NoLimitsSignInAndOtherFailures) {
  Entry none = Fresh();
  antigravityUsage(R"({"status":"SUCCESS","command":{"data":{"groups":[]}}})", none);
  EXPECT_EQ(none.ConnectionStatus, "connected");
  EXPECT_EQ(none.Message, "Antigravity reported no usage limits for this Google account.");

  Entry signed_out = Fresh();
  antigravityUsage(R"({"status":"ERROR","response":"Please Log In to continue"})", signed_out);
  EXPECT_EQ(signed_out.ConnectionStatus, "reauth_required");
  EXPECT_EQ(signed_out.Message, "Sign in to Antigravity in Setup to check usage.");

  for (std::string_view output :
       {R"({"status":"ERROR","response":"quota service down"})", "Error: something", ""}) {
    Entry entry = Fresh();
    antigravityUsage(output, entry);
    EXPECT_EQ(entry.ConnectionStatus, "unknown") << output;
  }
}

}  // namespace
}  // namespace subscriptionusage
