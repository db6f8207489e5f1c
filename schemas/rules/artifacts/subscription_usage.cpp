#include "schemas/rules/artifacts/subscription_usage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

namespace rules::artifacts {
namespace {

using common::v1::SubscriptionUsageWindow;

constexpr uint32_t kMinutesPerHour = 60;
constexpr uint32_t kMinutesPerDay = 24 * 60;

}  // namespace

std::optional<UsageProvider> FindUsageProvider(std::string_view id) {
  for (const UsageProvider& provider : kUsageProviders) {
    if (provider.id == id) return provider;
  }
  return std::nullopt;
}

common::v1::SubscriptionProviderUsage StartingProviderUsage(const UsageProvider& provider) {
  common::v1::SubscriptionProviderUsage usage;
  usage.set_provider(std::string(provider.id));
  usage.set_display_name(std::string(provider.display_name));
  usage.set_connection_status(std::string(kConnectionNotConnected));
  usage.set_usage_status(std::string(kUsageUnavailable));
  usage.set_message("Not connected on this computer");
  return usage;
}

std::string ConnectionStatusLabel(const common::v1::SubscriptionProviderUsage& usage) {
  const std::string& status = usage.connection_status();
  if (status == kConnectionConnected) {
    std::string plan = usage.plan();
    if (plan.empty()) return "Connected";
    if (plan[0] >= 'a' && plan[0] <= 'z') plan[0] = static_cast<char>(plan[0] - 'a' + 'A');
    return plan;
  }
  if (status == kConnectionNotConnected) return "Not connected";
  if (status == kConnectionReauthRequired) return "Reconnect";
  if (status == kConnectionConfigured) return "Configured";
  return "Unavailable";
}

std::optional<double> UsablePercent(std::optional<double> percent) {
  if (!percent || !std::isfinite(*percent) || *percent < 0 || *percent > 100) return std::nullopt;
  return percent;
}

std::optional<double> AmountUsedPercent(std::optional<double> used, std::optional<double> limit) {
  if (!used || !limit || !std::isfinite(*used) || !std::isfinite(*limit) || *limit <= 0) {
    return std::nullopt;
  }
  return UsablePercent(std::min(100.0, 100.0 * *used / *limit));
}

std::optional<std::string> WindowLengthLabel(uint32_t duration_minutes, std::string_view narrower) {
  if (duration_minutes == 0) return std::nullopt;
  std::string label;
  if (duration_minutes % kMinutesPerDay == 0) {
    label = fmt::format("{}-day limit", duration_minutes / kMinutesPerDay);
  } else if (duration_minutes % kMinutesPerHour == 0) {
    label = fmt::format("{}-hour limit", duration_minutes / kMinutesPerHour);
  } else {
    label = fmt::format("{}-minute limit", duration_minutes);
  }
  if (!narrower.empty()) label += fmt::format(" · {}", narrower);
  return label;
}

std::string ClaudeCodeWindowId(std::string_view kind, size_t position) {
  return fmt::format("{}/{}", kind, position);
}

std::string CodexWindowId(std::string_view limit_id, bool secondary) {
  return fmt::format("{}/{}", limit_id, secondary ? 1 : 0);
}

SubscriptionUsageWindow PercentWindow(std::string id, std::string label,
                                      std::optional<double> used_percent,
                                      std::optional<int64_t> resets_at_seconds,
                                      std::optional<uint32_t> duration_minutes) {
  SubscriptionUsageWindow window;
  window.set_id(std::move(id));
  window.set_label(std::move(label));
  if (auto percent = UsablePercent(used_percent)) window.set_used_percent(*percent);
  if (resets_at_seconds) window.mutable_resets_at()->set_seconds(*resets_at_seconds);
  if (duration_minutes && *duration_minutes > 0) window.set_duration_minutes(*duration_minutes);
  return window;
}

SubscriptionUsageWindow AmountWindow(std::string id, std::string label, std::string unit,
                                     std::optional<double> used, std::optional<double> limit,
                                     std::optional<double> remaining) {
  SubscriptionUsageWindow window;
  window.set_id(std::move(id));
  window.set_label(std::move(label));
  window.set_unit(std::move(unit));
  const auto finite = [](std::optional<double> value) {
    return value && std::isfinite(*value) ? value : std::nullopt;
  };
  if (auto value = finite(used)) window.set_used_amount(*value);
  if (auto value = finite(limit)) window.set_limit_amount(*value);
  if (auto value = finite(remaining)) window.set_remaining_amount(*value);
  if (auto percent = AmountUsedPercent(used, limit)) window.set_used_percent(*percent);
  return window;
}

SubscriptionUsageWindow ElevenLabsPlanWindow(std::optional<double> used,
                                             std::optional<double> limit,
                                             std::optional<double> remaining) {
  return AmountWindow("plan", "Plan allowance", "characters", used, limit, remaining);
}

SubscriptionUsageWindow DeepSeekBalanceWindow(std::string currency, double remaining) {
  std::string id = currency;
  return AmountWindow(std::move(id), "Available balance", std::move(currency), std::nullopt,
                      std::nullopt, remaining);
}

SubscriptionUsageWindow OpenRouterKeyWindow(std::optional<double> used, std::optional<double> cap,
                                            std::optional<double> remaining) {
  if (cap) return AmountWindow("key_cap", "API key spending cap", "USD", used, cap, remaining);
  return AmountWindow("key_usage", "API key total spending", "USD", used, std::nullopt, remaining);
}

SubscriptionUsageWindow OpenRouterBalanceWindow(std::optional<double> used,
                                                std::optional<double> limit,
                                                std::optional<double> remaining) {
  return AmountWindow("account_balance", "Account credit balance", "USD", used, limit, remaining);
}

void NormalizeResetCredits(common::v1::SubscriptionResetCredits& credits) {
  for (auto& credit : *credits.mutable_credits()) {
    if (credit.title().empty()) credit.set_title("Usage limit reset");
    if (credit.status().empty()) credit.set_status("unknown");
  }
  // Soonest expiry first, no expiry last, the reported order among equals.
  auto& list = *credits.mutable_credits();
  const auto key = [&](int i) {
    const auto& credit = list[i];
    return std::tuple(!credit.has_expires_at(), credit.expires_at().seconds(),
                      credit.expires_at().nanos(), i);
  };
  std::vector<int> order(static_cast<size_t>(list.size()));
  for (int i = 0; i < list.size(); ++i) order[static_cast<size_t>(i)] = i;
  std::sort(order.begin(), order.end(), [&](int a, int b) { return key(a) < key(b); });
  google::protobuf::RepeatedPtrField<common::v1::SubscriptionResetCredit> sorted;
  for (int i : order) *sorted.Add() = std::move(list[i]);
  list.Swap(&sorted);
}

}  // namespace rules::artifacts
