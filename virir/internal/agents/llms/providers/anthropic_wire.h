#pragma once

// The names the Anthropic Messages API speaks, as it spells them: header fields, paths, the
// version, and the types of content blocks, stream events and deltas. Every use of the
// protocol's names goes through this table.

#include <string_view>

namespace providers::anthropic_wire {

// The public API address; ANTHROPIC_BASE_URL replaces it. "/v1" follows either.
inline constexpr std::string_view kDefaultBaseURL = "https://api.anthropic.com";
inline constexpr std::string_view kBaseURLVariable = "ANTHROPIC_BASE_URL";
inline constexpr std::string_view kVersionPath = "/v1";
inline constexpr std::string_view kMessagesPath = "/messages";
inline constexpr std::string_view kModelsPath = "/models";
inline constexpr std::string_view kLimitQuery = "?limit=";

// Header fields, in canonical form.
inline constexpr std::string_view kHeaderAPIKey = "X-Api-Key";
inline constexpr std::string_view kHeaderVersion = "Anthropic-Version";
inline constexpr std::string_view kHeaderAccept = "Accept";
inline constexpr std::string_view kAPIVersion = "2023-06-01";
inline constexpr std::string_view kEventStream = "text/event-stream";

// Message roles.
inline constexpr std::string_view kRoleUser = "user";
inline constexpr std::string_view kRoleAssistant = "assistant";

// Content block types.
inline constexpr std::string_view kBlockText = "text";
inline constexpr std::string_view kBlockThinking = "thinking";
inline constexpr std::string_view kBlockImage = "image";
inline constexpr std::string_view kBlockDocument = "document";

// Sources of image and document blocks.
inline constexpr std::string_view kSourceBase64 = "base64";
inline constexpr std::string_view kSourceURL = "url";

// Prompt caching.
inline constexpr std::string_view kCacheEphemeral = "ephemeral";

// Thinking settings.
inline constexpr std::string_view kThinkingAdaptive = "adaptive";
inline constexpr std::string_view kThinkingEnabled = "enabled";
inline constexpr std::string_view kThinkingDisplaySummarized = "summarized";

// Stream event types.
inline constexpr std::string_view kEventMessageStart = "message_start";
inline constexpr std::string_view kEventContentBlockStart = "content_block_start";
inline constexpr std::string_view kEventContentBlockDelta = "content_block_delta";
inline constexpr std::string_view kEventMessageDelta = "message_delta";
inline constexpr std::string_view kEventMessageStop = "message_stop";
inline constexpr std::string_view kEventError = "error";

// Delta types of "content_block_delta".
inline constexpr std::string_view kDeltaText = "text_delta";
inline constexpr std::string_view kDeltaThinking = "thinking_delta";

}  // namespace providers::anthropic_wire
