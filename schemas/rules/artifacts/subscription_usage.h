#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/v1/artifact_types.pb.h"

// The usage artifact: the AI providers connected on one Mac, their connection and usage
// windows. Reading the providers is the caller's; these rules fix the values.
namespace rules::artifacts {

inline constexpr std::string_view kUsageArtifactTitle = "Connected usage";

struct UsageProvider {
  std::string_view id;
  std::string_view display_name;
  bool coding_cli;  // listed when the CLI's path is configured; the others when an API key is
};

// The providers in the order a usage artifact lists them.
inline constexpr std::array<UsageProvider, 11> kUsageProviders = {{
    {"codex", "Codex", true},
    {"claude_code", "Claude Code", true},
    {"antigravity", "Antigravity", true},
    {"elevenlabs_api", "ElevenLabs API", false},
    {"deepseek_api", "DeepSeek API", false},
    {"openrouter_api", "OpenRouter API", false},
    {"openai_api", "OpenAI API", false},
    {"anthropic_api", "Anthropic API", false},
    {"gemini_api", "Gemini API", false},
    {"grok_api", "Grok API", false},
    {"groq_api", "Groq API", false},
}};

std::optional<UsageProvider> FindUsageProvider(std::string_view id);

// `connection_status` values.
inline constexpr std::string_view kConnectionNotConnected = "not_connected";
inline constexpr std::string_view kConnectionUnknown = "unknown";
inline constexpr std::string_view kConnectionConnected = "connected";
inline constexpr std::string_view kConnectionReauthRequired = "reauth_required";
inline constexpr std::string_view kConnectionConfigured = "configured";

// `usage_status` values.
inline constexpr std::string_view kUsageAvailable = "available";
inline constexpr std::string_view kUsageUnavailable = "unavailable";
inline constexpr std::string_view kUsageNotApplicable = "not_applicable";

// A reading is reused for this long.
inline constexpr int64_t kUsageReadingReuseSeconds = 60;

// The entry a provider starts from before it is read: "not_connected", "unavailable" and "Not
// connected on this computer".
common::v1::SubscriptionProviderUsage StartingProviderUsage(const UsageProvider& provider);

// What Direri shows for a provider's connection: "Not connected", "Unavailable", the plan with
// its first letter capitalized or "Connected", "Reconnect", "Configured".
std::string ConnectionStatusLabel(const common::v1::SubscriptionProviderUsage& usage);

// A usage percentage as it may be carried: nothing when it is not finite or outside 0 to 100.
std::optional<double> UsablePercent(std::optional<double> percent);

// 100 × used ÷ limit, at most 100, when both are known and the limit is positive.
std::optional<double> AmountUsedPercent(std::optional<double> used, std::optional<double> limit);

// The label of a window of `duration_minutes` ("5-hour limit", "7-day limit", "%d-day limit",
// "%d-hour limit" or "%d-minute limit"), with " · " and `narrower` appended when the limit is
// narrower (a model or limit name). Nothing for a length of 0.
std::optional<std::string> WindowLengthLabel(uint32_t duration_minutes,
                                             std::string_view narrower = {});

// Window ids. Claude Code: the limit's kind, "/" and its position in the report, or these four
// when the report lists no limits. Codex: the limit's id, "/" and 0 for its primary or 1 for its
// secondary window.
std::string ClaudeCodeWindowId(std::string_view kind, size_t position);
inline constexpr std::array<std::string_view, 4> kClaudeCodeDefaultWindowIds = {
    "five_hour", "seven_day", "seven_day_opus", "seven_day_sonnet"};
std::string CodexWindowId(std::string_view limit_id, bool secondary);

// A coding CLI's window: `used_percent` (when usable), `resets_at` and the length when known.
common::v1::SubscriptionUsageWindow PercentWindow(std::string id, std::string label,
                                                  std::optional<double> used_percent,
                                                  std::optional<int64_t> resets_at_seconds,
                                                  std::optional<uint32_t> duration_minutes);

// An amount window in `unit`, with `used_percent` from the used amount and the limit.
common::v1::SubscriptionUsageWindow AmountWindow(std::string id, std::string label,
                                                 std::string unit, std::optional<double> used,
                                                 std::optional<double> limit,
                                                 std::optional<double> remaining);

// The amount windows of the API providers.
common::v1::SubscriptionUsageWindow ElevenLabsPlanWindow(std::optional<double> used,
                                                         std::optional<double> limit,
                                                         std::optional<double> remaining);
common::v1::SubscriptionUsageWindow DeepSeekBalanceWindow(std::string currency, double remaining);
// "key_cap" when the key has a spending cap, else "key_usage".
common::v1::SubscriptionUsageWindow OpenRouterKeyWindow(std::optional<double> used,
                                                        std::optional<double> cap,
                                                        std::optional<double> remaining);
common::v1::SubscriptionUsageWindow OpenRouterBalanceWindow(std::optional<double> used,
                                                            std::optional<double> limit,
                                                            std::optional<double> remaining);

// Reset credits as carried: a credit without a title is "Usage limit reset", without a status
// "unknown"; those expiring soonest come first and those without expiry last.
void NormalizeResetCredits(common::v1::SubscriptionResetCredits& credits);

}  // namespace rules::artifacts
