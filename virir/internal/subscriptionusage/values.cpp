#include "virir/internal/subscriptionusage/values.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace subscriptionusage {
namespace {

// 0001-01-01T00:00:00Z and 10000-01-01T00:00:00Z in Unix seconds: the instants RFC 3339 text
// can carry lie between them.
constexpr double kFirstRepresentableSecond = -62135596800.0;
constexpr double kFirstUnrepresentableSecond = 253402300800.0;

}  // namespace

std::optional<std::uint32_t> namedWindowMinutes(std::string_view name) {
  if (name == "5h") return kFiveHourMinutes;
  if (name == "weekly") return kWeeklyMinutes;
  return std::nullopt;
}

std::optional<double> percent(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || *value < 0 || *value > 100) return std::nullopt;
  return value;
}

std::optional<double> nonnegative(std::optional<double> value) {
  if (!value || !std::isfinite(*value) || *value < 0) return std::nullopt;
  return value;
}

std::string durationLabel(std::int64_t minutes) {
  if (minutes != 0 && minutes % 1440 == 0) return fmt::format("{}-day limit", minutes / 1440);
  if (minutes != 0 && minutes % 60 == 0) return fmt::format("{}-hour limit", minutes / 60);
  return fmt::format("{}-minute limit", minutes);
}

std::optional<std::uint32_t> windowMinutes(std::int64_t minutes) {
  if (minutes < 0 || minutes > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(minutes);
}

std::optional<entities::Time> unixTime(double seconds) {
  if (!std::isfinite(seconds) || seconds < kFirstRepresentableSecond ||
      seconds >= kFirstUnrepresentableSecond) {
    return std::nullopt;
  }
  const double whole = std::floor(seconds);
  const auto nanos = static_cast<std::int64_t>(std::llround((seconds - whole) * 1e9));
  return entities::Time::FromUnix(static_cast<std::int64_t>(whole), nanos);
}

std::optional<entities::Time> rfc3339Time(std::string_view text) {
  base::Result<entities::Time> time = entities::ParseRfc3339(text);
  if (!time) return std::nullopt;
  return *time;
}

entities::Ref<Window> amountWindow(std::string id, std::string label, std::string unit,
                                   std::optional<double> used, std::optional<double> limit,
                                   std::optional<double> remaining) {
  auto window = std::make_shared<Window>();
  window->ID = std::move(id);
  window->Label = std::move(label);
  window->Unit = std::move(unit);
  window->UsedAmount = used;
  window->LimitAmount = limit;
  window->RemainingAmount = remaining;
  if (used && limit && *limit > 0) window->UsedPercent = std::min(100.0, 100.0 * *used / *limit);
  return window;
}

}  // namespace subscriptionusage
