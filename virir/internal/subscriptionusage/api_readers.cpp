#include "virir/internal/subscriptionusage/api_readers.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "base/task_group.h"
#include "base/text.h"
#include "platform/http/client.h"
#include "virir/internal/entities/json.h"

namespace subscriptionusage {
namespace {

constexpr std::string_view kAPIConfiguredOnly =
    "API key configured. Account usage is not supported by this integration yet.";
constexpr std::string_view kAPIKeyRejected = "API key was rejected. Check API Keys settings.";
constexpr std::string_view kAPIForbidden = "This API key does not have permission to read usage.";
constexpr std::string_view kAPIRateLimited = "The usage endpoint is rate limited. Try again later.";

constexpr std::string_view kElevenLabsAllowance =
    "Plan allowance; additional paid usage may have a separate limit.";
constexpr std::string_view kDeepSeekBalance =
    "Prepaid balance, including grants. No quota percentage is available.";
constexpr std::string_view kDeepSeekInsufficient =
    " The provider reports insufficient balance for API calls.";
constexpr std::string_view kOpenRouterKeyOnly =
    "This API key only; account balance and other workspace limits may differ.";
constexpr std::string_view kOpenRouterNoCap = " No key spending cap was reported.";
constexpr std::string_view kOpenRouterBalance = "Balance belongs to the management key's account.";
constexpr std::string_view kOpenRouterIncompleteBalance =
    "The provider did not return complete account credit totals.";
constexpr std::string_view kOpenRouterBalanceUnavailable = "Account balance unavailable: ";
constexpr std::string_view kOpenRouterManagementRejected =
    "Management key was rejected. Check AI Providers \u2192 OpenRouter.";
constexpr std::string_view kOpenRouterNeedsManagementKey =
    "Account balance requires an optional management key in AI Providers \u2192 OpenRouter.";

struct ElevenLabsSubscription {
  std::string Tier;
  std::optional<double> CharacterCount;
  std::optional<double> CharacterLimit;
  std::optional<double> NextReset;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("tier", s.Tier);
    v("character_count", s.CharacterCount);
    v("character_limit", s.CharacterLimit);
    v("next_character_count_reset_unix", s.NextReset);
  }
};

struct DeepSeekBalanceInfo {
  std::string Currency;
  std::string TotalBalance;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("currency", s.Currency);
    v("total_balance", s.TotalBalance);
  }
};

struct DeepSeekBalance {
  bool IsAvailable = false;
  std::vector<DeepSeekBalanceInfo> BalanceInfos;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("is_available", s.IsAvailable);
    v("balance_infos", s.BalanceInfos);
  }
};

struct OpenRouterKeyData {
  std::optional<double> Limit;
  std::optional<double> LimitRemaining;
  std::string LimitReset;
  std::optional<double> Usage;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("limit", s.Limit);
    v("limit_remaining", s.LimitRemaining);
    v("limit_reset", s.LimitReset);
    v("usage", s.Usage);
  }
};

struct OpenRouterCreditsData {
  std::optional<double> TotalCredits;
  std::optional<double> TotalUsage;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("total_credits", s.TotalCredits);
    v("total_usage", s.TotalUsage);
  }
};

template <typename T>
struct DataEnvelope {
  entities::Ref<T> Data;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("data", s.Data);
  }
};

template <typename T>
bool readAPIJSONInto(const base::Context& ctx, const std::string& address,
                     std::string_view header_name, std::string_view header_value, Entry& entry,
                     T& destination) {
  return readAPIJSON(ctx, address, header_name, header_value, entry, [&](std::string_view body) {
    return entities::json::Unmarshal(body, destination).has_value();
  });
}

// A decimal text as a finite number (Go's ParseFloat: an optional sign, no spaces).
std::optional<double> FiniteNumber(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

entities::Ref<Window> elevenLabsWindow(const ElevenLabsSubscription& answer) {
  const std::optional<double> used = nonnegative(answer.CharacterCount);
  const std::optional<double> limit = nonnegative(answer.CharacterLimit);
  if (!used || !limit) return nullptr;
  auto window = amountWindow("plan", "Plan allowance", "characters", used, limit,
                             std::max(0.0, *limit - *used));
  if (answer.NextReset && *answer.NextReset > 0) window->ResetsAt = unixTime(*answer.NextReset);
  return window;
}

std::vector<entities::Ref<Window>> deepSeekWindows(const DeepSeekBalance& answer) {
  std::vector<entities::Ref<Window>> windows;
  for (const DeepSeekBalanceInfo& info : answer.BalanceInfos) {
    if (info.Currency != "USD" && info.Currency != "CNY") continue;
    const std::optional<double> total = FiniteNumber(info.TotalBalance);
    if (!total) continue;
    windows.push_back(amountWindow(info.Currency, "Available balance", info.Currency, std::nullopt,
                                   std::nullopt, total));
  }
  return windows;
}

entities::Ref<Window> openRouterWindow(const OpenRouterKeyData& data) {
  const std::optional<double> limit = nonnegative(data.Limit);
  const std::optional<double> remaining = nonnegative(data.LimitRemaining);
  if (limit && remaining) {
    std::string label = "API key spending cap";
    if (data.LimitReset == "daily" || data.LimitReset == "weekly" || data.LimitReset == "monthly") {
      label += std::string(kLabelSeparator) + data.LimitReset;
    }
    return amountWindow("key_cap", std::move(label), "USD", std::max(0.0, *limit - *remaining),
                        limit, remaining);
  }
  if (const std::optional<double> usage = nonnegative(data.Usage)) {
    return amountWindow("key_usage", "API key total spending", "USD", usage, std::nullopt,
                        std::nullopt);
  }
  return nullptr;
}

entities::Ref<Window> openRouterBalance(const OpenRouterCreditsData& data) {
  const std::optional<double> credits = nonnegative(data.TotalCredits);
  const std::optional<double> usage = nonnegative(data.TotalUsage);
  if (!credits || !usage) return nullptr;
  return amountWindow("account_balance", "Account credit balance", "USD", std::nullopt,
                      std::nullopt, *credits - *usage);
}

void readOpenRouterKey(const base::Context& ctx, const std::string& base_url,
                       const std::string& key, Entry& part) {
  DataEnvelope<OpenRouterKeyData> answer;
  if (!readAPIJSONInto(ctx, base_url + "/api/v1/key", "Authorization", "Bearer " + key, part,
                       answer)) {
    return;
  }
  if (!answer.Data) return;
  entities::Ref<Window> window = openRouterWindow(*answer.Data);
  if (!window) return;
  part.UsageStatus = kUsageAvailable;
  part.Message = kOpenRouterKeyOnly;
  if (!window->LimitAmount) part.Message += kOpenRouterNoCap;
  part.Windows.push_back(std::move(window));
}

void readOpenRouterCredits(const base::Context& ctx, const std::string& base_url,
                           const std::string& key, Entry& part) {
  DataEnvelope<OpenRouterCreditsData> answer;
  if (!readAPIJSONInto(ctx, base_url + "/api/v1/credits", "Authorization", "Bearer " + key, part,
                       answer)) {
    return;
  }
  entities::Ref<Window> window = answer.Data ? openRouterBalance(*answer.Data) : nullptr;
  if (!window) {
    part.Message = kOpenRouterIncompleteBalance;
    return;
  }
  part.UsageStatus = kUsageAvailable;
  part.Message = kOpenRouterBalance;
  part.Windows.push_back(std::move(window));
}

std::string Trimmed(const std::map<std::string, std::string>& keys, const std::string& name) {
  auto it = keys.find(name);
  return it == keys.end() ? std::string() : std::string(base::TrimSpace(it->second));
}

}  // namespace

std::vector<APISource> configuredAPIs(const std::map<std::string, std::string>& keys,
                                      const APIAddresses& addresses) {
  std::vector<APISource> sources;
  auto add = [&](std::string name, std::string display_name, std::string key, Reader reader) {
    if (key.empty()) return;
    sources.push_back({name + "_api", std::move(display_name), std::move(key), std::move(reader)});
  };
  add("elevenlabs", "ElevenLabs API", Trimmed(keys, "elevenlabs"),
      [base = addresses.elevenlabs](const base::Context& ctx, const std::string& key,
                                    Entry& entry) { readElevenLabs(ctx, base, key, entry); });
  add("deepseek", "DeepSeek API", Trimmed(keys, "deepseek"),
      [base = addresses.deepseek](const base::Context& ctx, const std::string& key, Entry& entry) {
        readDeepSeek(ctx, base, key, entry);
      });
  const std::string openrouter = Trimmed(keys, "openrouter");
  const std::string management = Trimmed(keys, "openrouter_management");
  add("openrouter", "OpenRouter API", openrouter.empty() ? management : openrouter,
      [base = addresses.openrouter, openrouter, management](const base::Context& ctx,
                                                            const std::string&, Entry& entry) {
        readOpenRouter(ctx, base, openrouter, management, entry);
      });
  const std::pair<const char*, const char*> configured_only[] = {
      {"openai", "OpenAI API"}, {"anthropic", "Anthropic API"}, {"gemini", "Gemini API"},
      {"grok", "Grok API"},     {"groq", "Groq API"},
  };
  for (const auto& [name, display_name] : configured_only) {
    add(name, display_name, Trimmed(keys, name), unavailableAPI);
  }
  return sources;
}

bool readAPIJSON(const base::Context& ctx, const std::string& address, std::string_view header_name,
                 std::string_view header_value, Entry& entry,
                 const std::function<bool(std::string_view body)>& decode) {
  entry.ConnectionStatus = kConfigured;
  entry.Message = kAPIReadFailed;

  platform::http::Request request;
  request.url = address;
  request.headers = {{std::string(header_name), std::string(header_value)},
                     {"Accept", "application/json"}};
  std::string body;
  platform::http::ResponseHandler handler;
  handler.on_body = [&](std::string_view chunk) {
    const std::size_t room = kMaxAPIBody - body.size();
    body.append(chunk.substr(0, room));
    return body.size() < kMaxAPIBody;
  };
  base::Result<platform::http::ResponseHead> head =
      platform::http::Send(ctx.WithTimeout(kAPIRequestTimeout), request, handler);
  if (!head) return false;

  switch (head->status) {
    case 200:
      if (!decode(body)) return false;
      entry.ConnectionStatus = kConnected;
      entry.Message = kAPINoAmounts;
      return true;
    case 401:
      entry.ConnectionStatus = kReauthRequired;
      entry.Message = kAPIKeyRejected;
      return false;
    case 403:
      entry.Message = kAPIForbidden;
      return false;
    case 429:
      entry.Message = kAPIRateLimited;
      return false;
    default:
      return false;
  }
}

void unavailableAPI(const base::Context&, const std::string&, Entry& entry) {
  entry.ConnectionStatus = kConfigured;
  entry.Message = kAPIConfiguredOnly;
}

void readElevenLabs(const base::Context& ctx, const std::string& base_url, const std::string& key,
                    Entry& entry) {
  ElevenLabsSubscription answer;
  if (!readAPIJSONInto(ctx, base_url + "/v1/user/subscription", "xi-api-key", key, entry, answer)) {
    return;
  }
  entry.Plan = answer.Tier;
  entities::Ref<Window> window = elevenLabsWindow(answer);
  if (!window) return;
  entry.Windows.push_back(std::move(window));
  entry.UsageStatus = kUsageAvailable;
  entry.Message = kElevenLabsAllowance;
}

void readDeepSeek(const base::Context& ctx, const std::string& base_url, const std::string& key,
                  Entry& entry) {
  DeepSeekBalance answer;
  if (!readAPIJSONInto(ctx, base_url + "/user/balance", "Authorization", "Bearer " + key, entry,
                       answer)) {
    return;
  }
  std::vector<entities::Ref<Window>> windows = deepSeekWindows(answer);
  if (windows.empty()) return;
  entry.Windows = std::move(windows);
  entry.UsageStatus = kUsageAvailable;
  entry.Message = kDeepSeekBalance;
  if (!answer.IsAvailable) entry.Message += kDeepSeekInsufficient;
}

void readOpenRouter(const base::Context& ctx, const std::string& base_url, const std::string& key,
                    const std::string& management_key, Entry& entry) {
  Entry key_part;
  Entry balance_part;
  key_part.UsageStatus = kUsageUnavailable;
  balance_part.UsageStatus = kUsageUnavailable;
  {
    base::TaskGroup parts(ctx);
    if (!key.empty()) {
      parts.Start([&](const base::Context& part_ctx) {
        readOpenRouterKey(part_ctx, base_url, key, key_part);
      });
    }
    if (!management_key.empty()) {
      parts.Start([&](const base::Context& part_ctx) {
        readOpenRouterCredits(part_ctx, base_url, management_key, balance_part);
      });
    }
    parts.Wait();
  }

  entry.ConnectionStatus = kConfigured;
  entry.UsageStatus = kUsageUnavailable;
  entry.Windows = balance_part.Windows;
  entry.Windows.insert(entry.Windows.end(), key_part.Windows.begin(), key_part.Windows.end());
  if (key_part.ConnectionStatus == kConnected || balance_part.ConnectionStatus == kConnected) {
    entry.ConnectionStatus = kConnected;
  }
  if (!entry.Windows.empty()) entry.UsageStatus = kUsageAvailable;

  std::vector<std::string> parts;
  if (!key.empty()) parts.push_back(key_part.Message);
  if (!management_key.empty()) {
    if (balance_part.UsageStatus == kUsageAvailable) {
      parts.push_back(balance_part.Message);
    } else if (balance_part.ConnectionStatus == kReauthRequired) {
      parts.push_back(std::string(kOpenRouterBalanceUnavailable) +
                      std::string(kOpenRouterManagementRejected));
    } else {
      parts.push_back(std::string(kOpenRouterBalanceUnavailable) + balance_part.Message);
    }
  } else {
    parts.push_back(std::string(kOpenRouterNeedsManagementKey));
  }
  std::string message;
  for (const std::string& part : parts) {
    if (!message.empty()) message += ' ';
    message += part;
  }
  entry.Message = std::move(message);
}

}  // namespace subscriptionusage
