#pragma once

// Whether a failed provider request is tried again and after how long: the rule of
// doProviderHTTPRequest as a pure function of the attempt's outcome and the time.

#include <chrono>
#include <optional>

#include "platform/http/client.h"

namespace providers {

// At most this many attempts of one request.
inline constexpr int kMaxProviderAttempts = 3;
// The back-off after attempt n (from 0) is this times 2^n.
inline constexpr std::chrono::milliseconds kProviderBackoffBase{500};
// Hints longer than these are ignored (the back-off applies).
inline constexpr std::chrono::milliseconds kMaxRetryAfterHint{60000};

struct ProviderRetry {
  bool repeat = false;
  std::chrono::milliseconds delay{0};  // before the next attempt, when it repeats
};

// The decision after attempt `attempt` (from 0): `head` is the refused answer's head, none for
// a transport error (always repeatable, after the back-off). An answer is repeatable when its
// status is 408, 409, 429 or at least 500, or its "x-should-retry" is exactly "true", and not
// when that is exactly "false". Its delay is the first usable hint: "retry-after-ms" (above 0,
// at most 60000 ms), "Retry-After" in seconds (above 0, at most 60) or as an HTTP date more
// than 0 and at most 60 s after `now`; else the back-off. Whether attempts remain is the
// caller's to judge.
ProviderRetry DecideProviderRetry(const platform::http::ResponseHead* head, int attempt,
                                  std::chrono::system_clock::time_point now);

}  // namespace providers
