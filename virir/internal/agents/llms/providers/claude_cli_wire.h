#pragma once

// The names of Claude Code's stream-JSON protocol (print mode with "--input-format stream-json"
// and "--output-format stream-json"), spelled as the CLI writes and reads them.

#include <string_view>

namespace providers::claude_cli_wire {

// Members of an output line.
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kUUID = "uuid";
inline constexpr std::string_view kSubtype = "subtype";
inline constexpr std::string_view kIsError = "is_error";
inline constexpr std::string_view kResult = "result";
inline constexpr std::string_view kTerminalReason = "terminal_reason";
// The user message a result answers.
inline constexpr std::string_view kUserMessageUUID = "user_message_uuid";
inline constexpr std::string_view kMessage = "message";
inline constexpr std::string_view kContent = "content";
inline constexpr std::string_view kEvent = "event";
inline constexpr std::string_view kUsage = "usage";
inline constexpr std::string_view kTotalCostUSD = "total_cost_usd";
inline constexpr std::string_view kRole = "role";

// "auth status --json": whether the CLI is signed in, and how ("claude.ai" for a Claude
// subscription).
inline constexpr std::string_view kLoggedIn = "loggedIn";
inline constexpr std::string_view kAuthMethod = "authMethod";
inline constexpr std::string_view kAuthMethodSubscription = "claude.ai";

// Line types.
inline constexpr std::string_view kTypeUser = "user";
inline constexpr std::string_view kTypeAssistant = "assistant";
inline constexpr std::string_view kTypeStreamEvent = "stream_event";
inline constexpr std::string_view kTypeSystem = "system";
inline constexpr std::string_view kTypeResult = "result";
inline constexpr std::string_view kTypeControlRequest = "control_request";

// System subtypes and result fields.
inline constexpr std::string_view kSubtypeCompactBoundary = "compact_boundary";
inline constexpr std::string_view kSubtypeErrorPrefix = "error";
inline constexpr std::string_view kTerminalPromptTooLong = "prompt_too_long";
inline constexpr std::string_view kTerminalBlockingLimit = "blocking_limit";

// Content blocks.
inline constexpr std::string_view kBlockText = "text";
inline constexpr std::string_view kBlockImage = "image";
inline constexpr std::string_view kBlockDocument = "document";
inline constexpr std::string_view kBlockToolUse = "tool_use";
inline constexpr std::string_view kBlockToolResult = "tool_result";
inline constexpr std::string_view kSourceBase64 = "base64";

// Events of a streamed reply ("stream_event" lines).
inline constexpr std::string_view kEventContentBlockStart = "content_block_start";
inline constexpr std::string_view kEventContentBlockDelta = "content_block_delta";
inline constexpr std::string_view kDeltaText = "text_delta";
inline constexpr std::string_view kDeltaThinking = "thinking_delta";

// The CLI's own tools that run on the provider's side of a turn.
inline constexpr std::string_view kToolWebSearch = "WebSearch";
inline constexpr std::string_view kToolWebFetch = "WebFetch";

}  // namespace providers::claude_cli_wire
