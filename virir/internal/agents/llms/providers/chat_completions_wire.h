#pragma once

// The names of the OpenAI-style chat-completions protocol as the vendors that speak it spell
// them (Groq, DeepSeek, Fireworks): the key header, message roles, content part types and the
// framing of the streamed answer. Every use of these names goes through this table.

#include <string_view>

namespace providers::chat_wire {

// The key goes in "Authorization" as "Bearer <key>" (xAI's Messages endpoint takes it alike).
inline constexpr std::string_view kHeaderAuthorization = "Authorization";
inline constexpr std::string_view kBearerPrefix = "Bearer ";

// Message roles.
inline constexpr std::string_view kRoleSystem = "system";
inline constexpr std::string_view kRoleUser = "user";
inline constexpr std::string_view kRoleAssistant = "assistant";

// Content part types of a user message with images.
inline constexpr std::string_view kPartText = "text";
inline constexpr std::string_view kPartImageURL = "image_url";

// A streamed answer: lines "data: <chunk JSON>", ended by "data: [DONE]".
inline constexpr std::string_view kDataField = "data:";
inline constexpr std::string_view kDataPrefix = "data: ";
inline constexpr std::string_view kDone = "[DONE]";

}  // namespace providers::chat_wire
