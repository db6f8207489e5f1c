#pragma once

// Where the xAI, Groq, DeepSeek and Fireworks APIs are and the paths their clients use, as the
// vendors publish them. Each base address is a setting: the environment variable named here
// replaces it (trimmed, without a trailing "/"); the paths follow it.

#include <string_view>

namespace providers::key_wire {

// xAI: the Messages endpoint (the Anthropic Messages shape) and the model listing.
inline constexpr std::string_view kXAIBaseURLVariable = "XAI_BASE_URL";
inline constexpr std::string_view kXAIDefaultBaseURL = "https://api.x.ai";
inline constexpr std::string_view kXAIMessagesPath = "/v1/messages";
inline constexpr std::string_view kXAIModelsPath = "/v1/models";

// Groq: the OpenAI-compatible chat completions and model listing.
inline constexpr std::string_view kGroqBaseURLVariable = "GROQ_BASE_URL";
inline constexpr std::string_view kGroqDefaultBaseURL = "https://api.groq.com";
inline constexpr std::string_view kGroqChatPath = "/openai/v1/chat/completions";
inline constexpr std::string_view kGroqModelsPath = "/openai/v1/models";

// DeepSeek.
inline constexpr std::string_view kDeepSeekBaseURLVariable = "DEEPSEEK_BASE_URL";
inline constexpr std::string_view kDeepSeekDefaultBaseURL = "https://api.deepseek.com";
inline constexpr std::string_view kDeepSeekChatPath = "/chat/completions";
inline constexpr std::string_view kDeepSeekModelsPath = "/models";
// The model that thinks without being asked to.
inline constexpr std::string_view kDeepSeekReasonerModel = "deepseek-reasoner";
inline constexpr std::string_view kThinkingEnabled = "enabled";
inline constexpr std::string_view kThinkingDisabled = "disabled";

// Fireworks: inference under "/inference/v1", the management API (the model catalogue) under
// "/v1".
inline constexpr std::string_view kFireworksBaseURLVariable = "FIREWORKS_BASE_URL";
inline constexpr std::string_view kFireworksDefaultBaseURL = "https://api.fireworks.ai";
inline constexpr std::string_view kFireworksChatPath = "/inference/v1/chat/completions";
inline constexpr std::string_view kFireworksManagementPath = "/v1";
// The account of Fireworks' own models, which short model names belong to.
inline constexpr std::string_view kFireworksModelPrefix = "accounts/fireworks/models/";

}  // namespace providers::key_wire
