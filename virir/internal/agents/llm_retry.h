#pragma once

// Which failures of a model call are worth another attempt.

#include <optional>

#include "base/error.h"

namespace agents {

// The failed attempts after which a turn gives up: the first attempt and three retries.
inline constexpr int kMaxLLMAttempts = 4;
// The retries a turn makes, as the devices see them ("retry 1 of 3").
inline constexpr int kMaxLLMRetries = kMaxLLMAttempts - 1;

// Whether `error` is a transient provider failure. No error, a cancelled context, an expired
// deadline, a context overflow and a quota or billing failure are not; an unexpected end of the
// reply stream and texts of overload, rate limits, server errors and broken connections are.
// The patterns are matched against the whole text, wrapped causes included.
bool isRetryableLLMError(const std::optional<base::Error>& error);

}  // namespace agents
