#pragma once

// The names the OpenAI Responses API speaks: its public address, paths, header fields and
// values, and the JSON members and values of requests the client builds.

#include <string_view>

namespace providers::openai_wire {

// The public API's base address (the default of OPENAI_BASE_URL), "/v1" included.
inline constexpr std::string_view kDefaultBaseURL = "https://api.openai.com/v1";
inline constexpr std::string_view kBaseURLVariable = "OPENAI_BASE_URL";

inline constexpr std::string_view kResponsesPath = "/responses";
inline constexpr std::string_view kModelsPath = "/models";

inline constexpr std::string_view kAuthorization = "Authorization";
inline constexpr std::string_view kBearerPrefix = "Bearer ";
inline constexpr std::string_view kAccept = "Accept";
inline constexpr std::string_view kEventStream = "text/event-stream";
inline constexpr std::string_view kUserAgent = "User-Agent";
inline constexpr std::string_view kUserAgentValue = "vivezidi/1.0";

// Output item types.
inline constexpr std::string_view kImageGenerationCall = "image_generation_call";
inline constexpr std::string_view kWebSearchCall = "web_search_call";

}  // namespace providers::openai_wire
