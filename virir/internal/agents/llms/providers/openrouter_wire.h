#pragma once

// The names OpenRouter's chat-completions API speaks, as it spells them: its address, path and
// header fields, the request's keys, message roles and content parts, and the stream's end
// marker. Every use of the protocol's names goes through this table (the stream's chunk records
// spell their keys beside their fields).

#include <string_view>

namespace providers::openrouter_wire {

// The public API's base address, "/api/v1" included; OPENROUTER_BASE_URL replaces it.
inline constexpr std::string_view kDefaultBaseURL = "https://openrouter.ai/api/v1";
inline constexpr std::string_view kBaseURLVariable = "OPENROUTER_BASE_URL";
inline constexpr std::string_view kChatCompletionsPath = "/chat/completions";

// Header fields, in canonical form.
inline constexpr std::string_view kAuthorization = "Authorization";
inline constexpr std::string_view kBearerPrefix = "Bearer ";
inline constexpr std::string_view kTitle = "X-Title";
inline constexpr std::string_view kTitleValue = "Direri";
inline constexpr std::string_view kAccept = "Accept";
inline constexpr std::string_view kEventStream = "text/event-stream";

// The data of the event that ends a stream.
inline constexpr std::string_view kDone = "[DONE]";

// Keys of the request.
inline constexpr std::string_view kModel = "model";
inline constexpr std::string_view kMessages = "messages";
inline constexpr std::string_view kStream = "stream";
inline constexpr std::string_view kTemperature = "temperature";
inline constexpr std::string_view kTopP = "top_p";
inline constexpr std::string_view kReasoning = "reasoning";
inline constexpr std::string_view kEffort = "effort";

// Messages.
inline constexpr std::string_view kRole = "role";
inline constexpr std::string_view kContent = "content";
inline constexpr std::string_view kRoleSystem = "system";
inline constexpr std::string_view kRoleUser = "user";
inline constexpr std::string_view kRoleAssistant = "assistant";

// Content parts.
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kPartText = "text";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kPartImageURL = "image_url";
inline constexpr std::string_view kImageURL = "image_url";
inline constexpr std::string_view kURL = "url";
inline constexpr std::string_view kPartFile = "file";
inline constexpr std::string_view kFile = "file";
inline constexpr std::string_view kFilename = "filename";
inline constexpr std::string_view kFileData = "file_data";

}  // namespace providers::openrouter_wire
