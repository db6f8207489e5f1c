#pragma once

// The names the OpenAI Responses API speaks beyond the transport's table (wire_names.h): its
// public address, paths, the header fields the OpenAI client sets itself, and output item
// types.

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

// Output item types.
inline constexpr std::string_view kImageGenerationCall = "image_generation_call";
inline constexpr std::string_view kWebSearchCall = "web_search_call";

}  // namespace providers::openai_wire
