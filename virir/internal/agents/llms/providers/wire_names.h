#pragma once

// The HTTP header names and values the provider transport sends and reads, spelled as the
// vendors' HTTP APIs speak them. The one table of these names; the clients of other protocols
// keep their own tables beside their code.

#include <string_view>

namespace providers::wire {

// The client's name on every provider request.
inline constexpr std::string_view kUserAgent = "User-Agent";
inline constexpr std::string_view kUserAgentValue = "vivezidi/1.0";

// Every provider request carries a JSON body (an empty one on GET).
inline constexpr std::string_view kContentType = "Content-Type";
inline constexpr std::string_view kJSONContentType = "application/json";

// OpenAI's account selection headers.
inline constexpr std::string_view kOpenAIOrganization = "OpenAI-Organization";
inline constexpr std::string_view kOpenAIProject = "OpenAI-Project";

// The vendors' back-off hints on a refused answer.
inline constexpr std::string_view kRetryAfterMs = "retry-after-ms";
inline constexpr std::string_view kRetryAfter = "Retry-After";
inline constexpr std::string_view kShouldRetry = "x-should-retry";
inline constexpr std::string_view kShouldRetryYes = "true";
inline constexpr std::string_view kShouldRetryNo = "false";

}  // namespace providers::wire
