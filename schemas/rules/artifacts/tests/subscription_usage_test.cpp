#include "schemas/rules/artifacts/subscription_usage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace rules::artifacts {
namespace {

TEST(UsageTest, StartingEntryAndLabels) {
  const auto provider = FindUsageProvider("claude_code");
  ASSERT_TRUE(provider);
  auto usage = StartingProviderUsage(*provider);
  EXPECT_EQ(usage.display_name(), "Claude Code");
  EXPECT_EQ(usage.connection_status(), "not_connected");
  EXPECT_EQ(usage.usage_status(), "unavailable");
  EXPECT_EQ(usage.message(), "Not connected on this computer");
  EXPECT_EQ(ConnectionStatusLabel(usage), "Not connected");
  usage.set_connection_status("connected");
  EXPECT_EQ(ConnectionStatusLabel(usage), "Connected");
  usage.set_plan("max");
  EXPECT_EQ(ConnectionStatusLabel(usage), "Max");
  usage.set_connection_status("reauth_required");
  EXPECT_EQ(ConnectionStatusLabel(usage), "Reconnect");
  EXPECT_FALSE(FindUsageProvider("mixpanel"));
  EXPECT_EQ(kUsageProviders[3].id, "elevenlabs_api");
}

TEST(UsageTest, Percentages) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(UsablePercent(120), std::nullopt);
  EXPECT_EQ(UsablePercent(-1), std::nullopt);
  EXPECT_EQ(UsablePercent(nan), std::nullopt);
  EXPECT_EQ(UsablePercent(100), 100);
  EXPECT_EQ(AmountUsedPercent(5, 20), 25);
  EXPECT_EQ(AmountUsedPercent(30, 20), 100);
  EXPECT_EQ(AmountUsedPercent(5, 0), std::nullopt);
  EXPECT_EQ(AmountUsedPercent(std::nullopt, 20), std::nullopt);

  const auto window = PercentWindow("five_hour", "5-hour limit", 120, 1700000000, 300);
  EXPECT_FALSE(window.has_used_percent());
  EXPECT_EQ(window.duration_minutes(), 300u);
  EXPECT_EQ(window.resets_at().seconds(), 1700000000);
}

TEST(UsageTest, WindowsAndIds) {
  EXPECT_EQ(WindowLengthLabel(300), "5-hour limit");
  EXPECT_EQ(WindowLengthLabel(10080, "Opus"), "7-day limit · Opus");
  EXPECT_EQ(WindowLengthLabel(90), "90-minute limit");
  EXPECT_EQ(WindowLengthLabel(0), std::nullopt);
  EXPECT_EQ(ClaudeCodeWindowId("seven_day", 1), "seven_day/1");
  EXPECT_EQ(CodexWindowId("codex", true), "codex/1");

  const auto plan = ElevenLabsPlanWindow(2500, 10000, 7500);
  EXPECT_EQ(plan.id(), "plan");
  EXPECT_EQ(plan.label(), "Plan allowance");
  EXPECT_EQ(plan.unit(), "characters");
  EXPECT_EQ(plan.used_percent(), 25);
  const auto balance = DeepSeekBalanceWindow("CNY", 12.5);
  EXPECT_EQ(balance.id(), "CNY");
  EXPECT_FALSE(balance.has_used_amount());
  EXPECT_EQ(balance.remaining_amount(), 12.5);
  EXPECT_EQ(OpenRouterKeyWindow(3, 10, 7).id(), "key_cap");
  EXPECT_EQ(OpenRouterKeyWindow(3, std::nullopt, std::nullopt).label(), "API key total spending");
  EXPECT_EQ(OpenRouterBalanceWindow(1, 5, 4).unit(), "USD");
}

TEST(UsageTest, ResetCredits) {
  common::v1::SubscriptionResetCredits credits;
  auto* never = credits.add_credits();
  auto* late = credits.add_credits();
  late->mutable_expires_at()->set_seconds(200);
  late->set_title("Bonus");
  auto* soon = credits.add_credits();
  soon->mutable_expires_at()->set_seconds(100);
  NormalizeResetCredits(credits);
  EXPECT_EQ(credits.credits(0).expires_at().seconds(), 100);
  EXPECT_EQ(credits.credits(1).title(), "Bonus");
  EXPECT_FALSE(credits.credits(2).has_expires_at());
  EXPECT_EQ(credits.credits(2).title(), "Usage limit reset");
  EXPECT_EQ(credits.credits(2).status(), "unknown");
  (void)never;
}

}  // namespace
}  // namespace rules::artifacts
