#include "virir/internal/subscriptionusage/cli_answers.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <optional>
#include <vector>

#include "base/text.h"

namespace subscriptionusage {
namespace {

using entities::json::Document;

constexpr std::string_view kCodexSignIn = "Sign in to Codex in Setup to check usage.";
constexpr std::string_view kCodexUsageUnavailable =
    "Usage is unavailable for this Codex connection.";
constexpr std::string_view kCodexNotChatGPT =
    "This connection does not report ChatGPT subscription usage.";
constexpr std::string_view kClaudeSignIn = "Sign in to Claude Code in Setup to check usage.";
constexpr std::string_view kClaudeNotSubscription =
    "This connection does not use a Claude subscription.";
constexpr std::string_view kClaudeUsageUnreadable =
    "Usage could not be read. Retry later or update Claude Code in Setup.";
constexpr std::string_view kClaudeNoPlanUsage =
    "Claude could not fetch plan usage. Try again later.";
constexpr std::string_view kAntigravitySignIn = "Sign in to Antigravity in Setup to check usage.";
constexpr std::string_view kAntigravityNoLimits =
    "Antigravity reported no usage limits for this Google account.";

// --- Codex answers ---

struct CodexAccountRecord {
  std::string Type;
  std::string PlanType;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("type", s.Type);
    v("planType", s.PlanType);
  }
};

struct CodexAccountAnswer {
  entities::Ref<CodexAccountRecord> Account;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("account", s.Account);
  }
};

struct CodexWindow {
  std::optional<double> UsedPercent;
  std::optional<std::int64_t> WindowDurationMins;
  std::optional<double> ResetsAt;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("usedPercent", s.UsedPercent);
    v("windowDurationMins", s.WindowDurationMins);
    v("resetsAt", s.ResetsAt);
  }
};

struct CodexBucket {
  std::string LimitID;
  std::string LimitName;
  std::string PlanType;
  entities::Ref<CodexWindow> Primary;
  entities::Ref<CodexWindow> Secondary;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("limitId", s.LimitID);
    v("limitName", s.LimitName);
    v("planType", s.PlanType);
    v("primary", s.Primary);
    v("secondary", s.Secondary);
  }
};

struct CodexCredit {
  std::string Title;
  std::string Status;
  std::optional<double> GrantedAt;
  std::optional<double> ExpiresAt;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("title", s.Title);
    v("status", s.Status);
    v("grantedAt", s.GrantedAt);
    v("expiresAt", s.ExpiresAt);
  }
};

struct CodexResetCredits {
  std::int64_t AvailableCount = 0;
  std::optional<std::vector<CodexCredit>> Credits;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("availableCount", s.AvailableCount);
    v("credits", s.Credits);
  }
};

struct CodexRateLimitsAnswer {
  entities::Ref<CodexBucket> RateLimits;
  entities::Ref<CodexResetCredits> RateLimitResetCredits;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("rateLimits", s.RateLimits);
    v("rateLimitResetCredits", s.RateLimitResetCredits);
  }
};

// --- Claude Code answers ---

struct ClaudeAuth {
  bool LoggedIn = false;
  std::string AuthMethod;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("loggedIn", s.LoggedIn);
    v("authMethod", s.AuthMethod);
  }
};

struct ClaudeScopeModel {
  std::string DisplayName;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("display_name", s.DisplayName);
  }
};

struct ClaudeScope {
  entities::Ref<ClaudeScopeModel> Model;
  std::string Surface;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("model", s.Model);
    v("surface", s.Surface);
  }
};

struct ClaudeLimit {
  std::string Kind;
  std::string Group;
  std::optional<double> Percent;
  std::string ResetsAt;
  entities::Ref<ClaudeScope> Scope;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("kind", s.Kind);
    v("group", s.Group);
    v("percent", s.Percent);
    v("resets_at", s.ResetsAt);
    v("scope", s.Scope);
  }
};

struct ClaudeRateLimits {
  std::vector<ClaudeLimit> Limits;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("limits", s.Limits);
  }
};

struct ClaudeOlderWindow {
  std::optional<double> Utilization;
  std::string ResetsAt;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("utilization", s.Utilization);
    v("resets_at", s.ResetsAt);
  }
};

struct ClaudeUsageAnswer {
  std::string SubscriptionType;
  bool RateLimitsAvailable = false;
  entities::Ref<ClaudeRateLimits> RateLimits;
  entities::Ref<ClaudeOlderWindow> FiveHour;
  entities::Ref<ClaudeOlderWindow> SevenDay;
  entities::Ref<ClaudeOlderWindow> SevenDayOpus;
  entities::Ref<ClaudeOlderWindow> SevenDaySonnet;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("subscription_type", s.SubscriptionType);
    v("rate_limits_available", s.RateLimitsAvailable);
    v("rate_limits", s.RateLimits);
    v("five_hour", s.FiveHour);
    v("seven_day", s.SevenDay);
    v("seven_day_opus", s.SevenDayOpus);
    v("seven_day_sonnet", s.SevenDaySonnet);
  }
};

// --- Antigravity output ---

struct AntigravityBucket {
  std::string ID;
  std::string Window;
  std::optional<double> RemainingFraction;
  std::string ResetTime;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("window", s.Window);
    v("remaining_fraction", s.RemainingFraction);
    v("reset_time", s.ResetTime);
  }
};

struct AntigravityGroup {
  std::string Name;
  std::vector<AntigravityBucket> Buckets;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("name", s.Name);
    v("buckets", s.Buckets);
  }
};

struct AntigravityData {
  std::vector<AntigravityGroup> Groups;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("groups", s.Groups);
  }
};

struct AntigravityCommand {
  entities::Ref<AntigravityData> Data;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("data", s.Data);
  }
};

struct AntigravityOutput {
  std::string Status;
  std::string Response;
  entities::Ref<AntigravityCommand> Command;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("status", s.Status);
    v("response", s.Response);
    v("command", s.Command);
  }
};

void MarkAvailable(Entry& entry) {
  entry.UsageStatus = kUsageAvailable;
  entry.Message.clear();
}

entities::Ref<Window> CodexUsageWindow(const std::string& key, std::size_t position,
                                       const CodexBucket& bucket, const CodexWindow& wire,
                                       bool several_buckets) {
  auto window = std::make_shared<Window>();
  window->ID = key + "/" + std::to_string(position);
  std::string label = wire.WindowDurationMins ? durationLabel(*wire.WindowDurationMins)
                      : position == 0         ? std::string("Current window")
                                              : std::string("Additional window");
  if (!bucket.LimitName.empty()) {
    label = bucket.LimitName + std::string(kLabelSeparator) + label;
  } else if (several_buckets) {
    label = key + std::string(kLabelSeparator) + label;
  }
  window->Label = std::move(label);
  window->UsedPercent = percent(wire.UsedPercent);
  if (wire.WindowDurationMins) window->DurationMinutes = windowMinutes(*wire.WindowDurationMins);
  if (wire.ResetsAt && *wire.ResetsAt > 0) window->ResetsAt = unixTime(*wire.ResetsAt);
  return window;
}

entities::Ref<entities::SubscriptionResetCredits> CodexCredits(const CodexResetCredits& wire) {
  auto credits = std::make_shared<entities::SubscriptionResetCredits>();
  credits->AvailableCount = wire.AvailableCount;
  credits->DetailsAvailable = wire.Credits.has_value();
  if (wire.Credits) {
    for (const CodexCredit& item : *wire.Credits) {
      auto credit = std::make_shared<entities::SubscriptionResetCredit>();
      credit->Title = item.Title.empty() ? "Usage limit reset" : item.Title;
      credit->Status = item.Status.empty() ? "unknown" : item.Status;
      if (item.GrantedAt && *item.GrantedAt > 0) credit->GrantedAt = unixTime(*item.GrantedAt);
      if (item.ExpiresAt) credit->ExpiresAt = unixTime(*item.ExpiresAt);
      credits->Credits.push_back(std::move(credit));
    }
  }
  std::stable_sort(credits->Credits.begin(), credits->Credits.end(),
                   [](const auto& a, const auto& b) {
                     if (!a->ExpiresAt || !b->ExpiresAt) return a->ExpiresAt && !b->ExpiresAt;
                     return *a->ExpiresAt < *b->ExpiresAt;
                   });
  return credits;
}

std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

}  // namespace

// --- Codex ---

bool codexAccount(const Document& answer, Entry& entry) {
  CodexAccountAnswer account;
  if (!entities::json::Decode(answer, account, "")) return false;
  if (!account.Account) {
    entry.ConnectionStatus = kReauthRequired;
    entry.Message = kCodexSignIn;
    return false;
  }
  entry.ConnectionStatus = kConnected;
  entry.Plan = account.Account->PlanType;
  entry.Message = kCodexUsageUnavailable;
  if (account.Account->Type != "chatgpt") {
    entry.UsageStatus = kUsageNotApplicable;
    entry.Message = kCodexNotChatGPT;
    return false;
  }
  return true;
}

void codexRateLimits(const Document& answer, Entry& entry) {
  CodexRateLimitsAnswer limits;
  if (!entities::json::Decode(answer, limits, "")) return;
  std::map<std::string, entities::Ref<CodexBucket>> buckets;
  if (answer.is_object()) {
    if (const auto by_id = answer.find("rateLimitsByLimitId");
        by_id != answer.end() && !by_id->is_null()) {
      if (!by_id->is_object()) return;
      for (const auto& [key, value] : by_id->items()) {
        entities::Ref<CodexBucket> bucket;
        if (!entities::json::Decode(value, bucket, "rateLimitsByLimitId")) return;
        buckets[key] = std::move(bucket);
      }
    }
  }
  if (buckets.empty() && limits.RateLimits) buckets["codex"] = limits.RateLimits;

  std::vector<entities::Ref<Window>> windows;
  for (const auto& [key, bucket] : buckets) {
    if (!bucket) continue;
    if (bucket->Primary) {
      windows.push_back(CodexUsageWindow(key, 0, *bucket, *bucket->Primary, buckets.size() > 1));
    }
    if (bucket->Secondary) {
      windows.push_back(CodexUsageWindow(key, 1, *bucket, *bucket->Secondary, buckets.size() > 1));
    }
  }
  entry.Windows = std::move(windows);
  if (limits.RateLimitResetCredits)
    entry.ResetCredits = CodexCredits(*limits.RateLimitResetCredits);
  if (!entry.Windows.empty() || entry.ResetCredits) MarkAvailable(entry);
}

// --- Claude Code ---

bool claudeAuthStatus(std::string_view output, bool succeeded, Entry& entry) {
  ClaudeAuth auth;
  if (!entities::json::Unmarshal(output, auth)) return false;
  if (!auth.LoggedIn) {
    entry.ConnectionStatus = kReauthRequired;
    entry.Message = kClaudeSignIn;
    return false;
  }
  if (!succeeded) return false;
  entry.ConnectionStatus = kConnected;
  if (auth.AuthMethod != kClaudeSubscriptionAuthMethod) {
    entry.UsageStatus = kUsageNotApplicable;
    entry.Message = kClaudeNotSubscription;
    return false;
  }
  entry.Message = kClaudeUsageUnreadable;
  return true;
}

void claudeUsage(const Document& answer, Entry& entry) {
  ClaudeUsageAnswer usage;
  if (!entities::json::Decode(answer, usage, "")) return;
  entry.Plan = usage.SubscriptionType;
  if (!usage.RateLimitsAvailable) {
    entry.Message = kClaudeNoPlanUsage;
    return;
  }
  std::vector<entities::Ref<Window>> windows;
  if (usage.RateLimits) {
    for (std::size_t position = 0; position < usage.RateLimits->Limits.size(); ++position) {
      const ClaudeLimit& limit = usage.RateLimits->Limits[position];
      auto window = std::make_shared<Window>();
      std::string label = Replaced(limit.Kind, '_', ' ');
      std::uint32_t minutes = 0;
      if (limit.Group == "weekly") {
        label = "7-day limit";
        minutes = kWeeklyMinutes;
      } else if (limit.Group == "session") {
        label = "5-hour limit";
        minutes = kFiveHourMinutes;
      }
      if (limit.Scope) {
        if (limit.Scope->Model && !limit.Scope->Model->DisplayName.empty()) {
          label += std::string(kLabelSeparator) + limit.Scope->Model->DisplayName;
        }
        if (!limit.Scope->Surface.empty()) {
          label += std::string(kLabelSeparator) + limit.Scope->Surface;
        }
      }
      window->ID = limit.Kind + "/" + std::to_string(position);
      window->Label = std::move(label);
      window->UsedPercent = percent(limit.Percent);
      if (minutes != 0) window->DurationMinutes = minutes;
      window->ResetsAt = rfc3339Time(limit.ResetsAt);
      windows.push_back(std::move(window));
    }
  }
  if (windows.empty()) {
    const std::tuple<const entities::Ref<ClaudeOlderWindow>&, const char*, const char*,
                     std::uint32_t>
        older[] = {
            {usage.FiveHour, "five_hour", "5-hour limit", kFiveHourMinutes},
            {usage.SevenDay, "seven_day", "7-day limit", kWeeklyMinutes},
            {usage.SevenDayOpus, "seven_day_opus", "7-day limit \u00b7 Opus", kWeeklyMinutes},
            {usage.SevenDaySonnet, "seven_day_sonnet", "7-day limit \u00b7 Sonnet", kWeeklyMinutes},
        };
    for (const auto& [wire, id, label, minutes] : older) {
      if (!wire) continue;
      auto window = std::make_shared<Window>();
      window->ID = id;
      window->Label = label;
      window->DurationMinutes = minutes;
      window->UsedPercent = percent(wire->Utilization);
      window->ResetsAt = rfc3339Time(wire->ResetsAt);
      windows.push_back(std::move(window));
    }
  }
  entry.Windows = std::move(windows);
  if (!entry.Windows.empty()) MarkAvailable(entry);
}

// --- Antigravity ---

void antigravityUsage(std::string_view output, Entry& entry) {
  AntigravityOutput answer;
  if (!entities::json::Unmarshal(output, answer)) return;
  if (answer.Status != "SUCCESS") {
    const std::string response = base::AsciiLower(answer.Response);
    if (response.find("log in") != std::string::npos ||
        response.find("sign in") != std::string::npos) {
      entry.ConnectionStatus = kReauthRequired;
      entry.Message = kAntigravitySignIn;
    }
    return;
  }
  entry.ConnectionStatus = kConnected;
  std::vector<entities::Ref<Window>> windows;
  if (answer.Command && answer.Command->Data) {
    for (const AntigravityGroup& group : answer.Command->Data->Groups) {
      for (const AntigravityBucket& bucket : group.Buckets) {
        if (!bucket.RemainingFraction) continue;
        auto window = std::make_shared<Window>();
        window->ID = bucket.ID;
        window->UsedPercent = percent((1 - *bucket.RemainingFraction) * 100);
        window->Label = group.Name + std::string(kLabelSeparator) + bucket.Window;
        if (const std::optional<std::uint32_t> minutes = namedWindowMinutes(bucket.Window)) {
          window->DurationMinutes = *minutes;
          window->Label = group.Name + std::string(kLabelSeparator) + durationLabel(*minutes);
        }
        if (std::optional<entities::Time> reset = rfc3339Time(bucket.ResetTime);
            reset && *reset > entities::Time::FromUnix(0)) {
          window->ResetsAt = reset;
        }
        windows.push_back(std::move(window));
      }
    }
  }
  entry.Windows = std::move(windows);
  if (entry.Windows.empty()) {
    entry.Message = kAntigravityNoLimits;
  } else {
    MarkAvailable(entry);
  }
}

}  // namespace subscriptionusage
