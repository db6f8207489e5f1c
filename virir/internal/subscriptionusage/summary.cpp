#include "virir/internal/subscriptionusage/summary.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace subscriptionusage {
namespace {

// A time as the summary prints it: RFC 3339 in UTC without a fraction of a second.
std::string SummaryTime(const entities::Time& time) {
  base::Result<std::string> text =
      entities::FormatRfc3339(entities::Time::FromUnix(time.UnixSeconds()));
  return text ? *text : std::string();
}

// `%.0f` of a number: rounded to a whole number, halves to the even neighbour.
std::string Whole(double value) {
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.0f", value);
  return buffer;
}

void AppendWindow(std::string& line, const entities::SubscriptionUsageWindow& window) {
  if (window.UsedPercent) {
    line += fmt::format("{}: {}% left", window.Label, Whole(100 - *window.UsedPercent));
  } else {
    line += window.Label;
    if (!window.RemainingAmount && !window.UsedAmount) line += ": usage unavailable";
  }
  if (window.RemainingAmount) {
    line += fmt::format("; {} {} remaining", FormatAmount(*window.RemainingAmount), window.Unit);
  }
  if (window.UsedAmount) {
    line += fmt::format("; {} {} used", FormatAmount(*window.UsedAmount), window.Unit);
  }
  if (window.LimitAmount) {
    line += fmt::format("; limit {} {}", FormatAmount(*window.LimitAmount), window.Unit);
  }
  if (window.ResetsAt) line += fmt::format(" (resets {})", SummaryTime(*window.ResetsAt));
}

void AppendEntry(std::string& out, const entities::SubscriptionProviderUsage& entry) {
  std::string line = entry.DisplayName;
  if (!entry.Plan.empty()) line += fmt::format(" ({})", entry.Plan);
  line += ": ";
  if (entry.Windows.empty()) {
    line += entry.Message;
  } else {
    bool first = true;
    for (const auto& window : entry.Windows) {
      if (!window) continue;
      if (!first) line += "; ";
      first = false;
      AppendWindow(line, *window);
    }
    if (!entry.Message.empty()) line += ". " + entry.Message;
  }
  if (const auto& credits = entry.ResetCredits) {
    line += fmt::format("; {} usage limit resets available", credits->AvailableCount);
    if (!credits->DetailsAvailable) line += "; reset details unavailable";
    for (const auto& credit : credits->Credits) {
      if (!credit) continue;
      line += fmt::format("; {} ({})", credit->Title, credit->Status);
      line += credit->ExpiresAt ? " expires " + SummaryTime(*credit->ExpiresAt)
                                : std::string(" has no expiration");
    }
  }
  out += line;
  out += '\n';
}

}  // namespace

std::string FormatAmount(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value > 0 ? "+Inf" : "-Inf");
  char buffer[64];
  auto scientific =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  std::string text(buffer, scientific.ptr);
  const std::size_t e = text.find('e');
  const int exponent = std::atoi(text.c_str() + e + 1);
  if (value == 0 || (exponent >= -4 && exponent < 6)) {
    auto fixed = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, fixed.ptr);
  }
  return text;
}

std::string Summary(const entities::SubscriptionUsageArtifact* snapshot) {
  if (snapshot == nullptr) return "";
  std::string out = fmt::format("Connected usage snapshot on {}, checked {}.\n",
                                snapshot->WorkstationName, SummaryTime(snapshot->CheckedAt));
  if (snapshot->Providers.empty()) {
    out += "No providers are connected in this session.\n";
    return out;
  }
  for (const auto& entry : snapshot->Providers) {
    if (entry) AppendEntry(out, *entry);
  }
  return out;
}

std::vector<entities::Ref<entities::Artifact>> Artifact(
    const entities::Ref<entities::SubscriptionUsageArtifact>& snapshot) {
  if (!snapshot || snapshot->Providers.empty()) return {};
  auto artifact = std::make_shared<entities::Artifact>();
  artifact->Title = kArtifactTitle;
  artifact->ReplaceKey = std::string(kReplaceKeyPrefix) + snapshot->WorkstationID;
  artifact->SubscriptionUsage = snapshot;
  return {artifact};
}

}  // namespace subscriptionusage
