#include "virir/internal/agents/llms/providers/retry_policy.h"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "virir/internal/agents/llms/providers/wire_names.h"

namespace providers {
namespace {

// `text` read whole as a decimal number; none otherwise (NaN and infinities included).
std::optional<double> DecimalNumber(std::string_view text) {
  double value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value, std::chars_format::general);
  if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// A hint in milliseconds when it lies above 0 and at most at the bound.
std::optional<std::chrono::milliseconds> UsableHint(double millis) {
  if (!(millis > 0) || millis > static_cast<double>(kMaxRetryAfterHint.count())) {
    return std::nullopt;
  }
  return std::chrono::milliseconds(static_cast<long long>(std::ceil(millis)));
}

std::optional<std::chrono::milliseconds> DelayHint(const platform::http::ResponseHead& head,
                                                   std::chrono::system_clock::time_point now) {
  if (auto text = head.Header(wire::kRetryAfterMs)) {
    if (auto millis = DecimalNumber(*text)) {
      if (auto hint = UsableHint(*millis)) return hint;
    }
  }
  auto text = head.Header(wire::kRetryAfter);
  if (!text) return std::nullopt;
  if (auto seconds = DecimalNumber(*text)) return UsableHint(*seconds * 1000);
  // Not a number: one of HTTP's three date forms.
  const time_t when = curl_getdate(text->c_str(), nullptr);
  if (when == -1) return std::nullopt;
  const auto ahead = std::chrono::system_clock::from_time_t(when) - now;
  return UsableHint(
      static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(ahead).count()));
}

}  // namespace

ProviderRetry DecideProviderRetry(const platform::http::ResponseHead* head, int attempt,
                                  std::chrono::system_clock::time_point now) {
  const auto backoff = kProviderBackoffBase * (1LL << std::clamp(attempt, 0, 16));
  if (head == nullptr) return {.repeat = true, .delay = backoff};
  const int status = head->status;
  bool repeat = status == 408 || status == 409 || status == 429 || status >= 500;
  if (auto should = head->Header(wire::kShouldRetry)) {
    if (*should == wire::kShouldRetryYes) repeat = true;
    if (*should == wire::kShouldRetryNo) repeat = false;
  }
  if (!repeat) return {};
  return {.repeat = true, .delay = DelayHint(*head, now).value_or(backoff)};
}

}  // namespace providers
