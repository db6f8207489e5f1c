#pragma once

// The names a local Ollama server's HTTP API speaks, as it spells them: paths, message roles,
// the chat request's keys and its model options. Every use of the protocol's names goes through
// this table (the reply records spell their keys beside their fields).

#include <string_view>

namespace providers::ollama_wire {

inline constexpr std::string_view kTagsPath = "/api/tags";
inline constexpr std::string_view kChatPath = "/api/chat";

inline constexpr std::string_view kContentType = "Content-Type";
inline constexpr std::string_view kJSONContentType = "application/json";

// Message roles.
inline constexpr std::string_view kRoleSystem = "system";
inline constexpr std::string_view kRoleUser = "user";
inline constexpr std::string_view kRoleAssistant = "assistant";

// Keys of the chat request.
inline constexpr std::string_view kModel = "model";
inline constexpr std::string_view kMessages = "messages";
inline constexpr std::string_view kStream = "stream";
inline constexpr std::string_view kOptions = "options";
inline constexpr std::string_view kRole = "role";
inline constexpr std::string_view kContent = "content";
inline constexpr std::string_view kThinking = "thinking";

// Model options.
inline constexpr std::string_view kTemperature = "temperature";
inline constexpr std::string_view kTopP = "top_p";
inline constexpr std::string_view kNumCtx = "num_ctx";
inline constexpr std::string_view kNumPredict = "num_predict";

}  // namespace providers::ollama_wire
