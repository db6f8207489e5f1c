#pragma once

// The value rules every usage reader shares: the status words of an entry, percentages and
// amounts kept only when they make sense, window labels and lengths, and times turned into
// UTC instants that a snapshot can always encode.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/time.h"

namespace subscriptionusage {

using Entry = entities::SubscriptionProviderUsage;
using Window = entities::SubscriptionUsageWindow;

// A reader finds out what it can about one source (a CLI path or an API key) and writes it
// into the entry; it never fails.
using Reader = std::function<void(const base::Context&, const std::string&, Entry&)>;

// Connection status words.
inline constexpr std::string_view kConnectionUnknown = "unknown";
inline constexpr std::string_view kConnected = "connected";
inline constexpr std::string_view kReauthRequired = "reauth_required";
inline constexpr std::string_view kConfigured = "configured";
// Usage status words.
inline constexpr std::string_view kUsageUnavailable = "unavailable";
inline constexpr std::string_view kUsageAvailable = "available";
inline constexpr std::string_view kUsageNotApplicable = "not_applicable";

// Joins the parts of a window label.
inline constexpr std::string_view kLabelSeparator = " \u00b7 ";

// The named windows: "5h" and "weekly".
inline constexpr std::uint32_t kFiveHourMinutes = 300;
inline constexpr std::uint32_t kWeeklyMinutes = 10080;
std::optional<std::uint32_t> namedWindowMinutes(std::string_view name);

// A reported percentage, kept only when it is finite and from 0 to 100.
std::optional<double> percent(std::optional<double> value);
// A reported amount, kept only when it is finite and at least 0.
std::optional<double> nonnegative(std::optional<double> value);

// "%d-day limit", "%d-hour limit" or "%d-minute limit" for a window of `minutes`.
std::string durationLabel(std::int64_t minutes);

// A window length as the snapshot holds it; none when it does not fit.
std::optional<std::uint32_t> windowMinutes(std::int64_t minutes);

// Unix seconds as a UTC instant; none for a value that is not finite or lies outside the
// years 1 to 9999, which RFC 3339 text cannot carry.
std::optional<entities::Time> unixTime(double seconds);
// RFC 3339 text (a fraction of a second allowed) as a UTC instant; none when it does not parse.
std::optional<entities::Time> rfc3339Time(std::string_view text);

// A window of amounts in `unit`; "used_percent" is 100 × used / limit, at most 100, when both
// are present and the limit is above 0.
entities::Ref<Window> amountWindow(std::string id, std::string label, std::string unit,
                                   std::optional<double> used, std::optional<double> limit,
                                   std::optional<double> remaining);

}  // namespace subscriptionusage
