#pragma once

// Names of the agent client protocol (JSON-RPC 2.0, one message per line) as agents such as the
// Antigravity CLI speak it: methods, members and the values of its enumerations.

#include <string_view>

#include "virir/internal/utils/jsonrpc/message.h"

namespace acp::wire {

// JSON-RPC envelope.
using jsonrpc::wire::kCode;
using jsonrpc::wire::kError;
using jsonrpc::wire::kID;
using jsonrpc::wire::kJSONRPC;
using jsonrpc::wire::kJSONRPCVersion;
using jsonrpc::wire::kMessage;
using jsonrpc::wire::kMethod;
using jsonrpc::wire::kParams;
using jsonrpc::wire::kResult;
// The error code of a method the receiver does not handle.
inline constexpr int kMethodNotFound = -32601;

// Methods of the agent.
inline constexpr std::string_view kInitialize = "initialize";
inline constexpr std::string_view kSessionNew = "session/new";
inline constexpr std::string_view kSessionSetConfigOption = "session/set_config_option";
inline constexpr std::string_view kSessionPrompt = "session/prompt";
inline constexpr std::string_view kSessionCancel = "session/cancel";  // a notification
// Methods of the client (the agent's notifications and requests).
inline constexpr std::string_view kSessionUpdate = "session/update";
inline constexpr std::string_view kSessionRequestPermission = "session/request_permission";
inline constexpr std::string_view kElicitationCreate = "elicitation/create";

// "initialize".
inline constexpr std::string_view kProtocolVersion = "protocolVersion";
inline constexpr std::string_view kClientInfo = "clientInfo";
inline constexpr std::string_view kClientCapabilities = "clientCapabilities";
inline constexpr std::string_view kAgentInfo = "agentInfo";
inline constexpr std::string_view kAgentCapabilities = "agentCapabilities";
inline constexpr std::string_view kPromptCapabilities = "promptCapabilities";
inline constexpr std::string_view kImage = "image";
inline constexpr std::string_view kName = "name";
inline constexpr std::string_view kVersion = "version";
// Extension data under "_meta"; Antigravity's own keys.
inline constexpr std::string_view kMeta = "_meta";
inline constexpr std::string_view kAntigravity = "antigravity";
inline constexpr std::string_view kSystemPrompt = "systemPrompt";
inline constexpr std::string_view kAppend = "append";

// Sessions and their configuration options.
inline constexpr std::string_view kSessionID = "sessionId";
inline constexpr std::string_view kCwd = "cwd";
inline constexpr std::string_view kMCPServers = "mcpServers";
inline constexpr std::string_view kConfigOptions = "configOptions";
inline constexpr std::string_view kModels = "models";
inline constexpr std::string_view kConfigID = "configId";
inline constexpr std::string_view kValue = "value";
inline constexpr std::string_view kOptionID = "id";
inline constexpr std::string_view kOptionCategory = "category";
inline constexpr std::string_view kOptionType = "type";
inline constexpr std::string_view kCurrentValue = "currentValue";
inline constexpr std::string_view kOptions = "options";  // an option's values, maybe in groups
inline constexpr std::string_view kDescription = "description";

// "session/prompt" and its answer.
inline constexpr std::string_view kPrompt = "prompt";
inline constexpr std::string_view kStopReason = "stopReason";
inline constexpr std::string_view kStopEndTurn = "end_turn";
inline constexpr std::string_view kUsage = "usage";
inline constexpr std::string_view kInputTokens = "inputTokens";
inline constexpr std::string_view kCachedReadTokens = "cachedReadTokens";
inline constexpr std::string_view kOutputTokens = "outputTokens";
inline constexpr std::string_view kThoughtTokens = "thoughtTokens";

// Content blocks.
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kBlockText = "text";
inline constexpr std::string_view kBlockImage = "image";
inline constexpr std::string_view kMimeType = "mimeType";
inline constexpr std::string_view kData = "data";

// "session/update".
inline constexpr std::string_view kUpdate = "update";
inline constexpr std::string_view kSessionUpdateKind = "sessionUpdate";
inline constexpr std::string_view kAgentMessageChunk = "agent_message_chunk";
inline constexpr std::string_view kAgentThoughtChunk = "agent_thought_chunk";
inline constexpr std::string_view kToolCall = "tool_call";
inline constexpr std::string_view kToolCallUpdate = "tool_call_update";
inline constexpr std::string_view kToolCallID = "toolCallId";
inline constexpr std::string_view kToolName = "name";
inline constexpr std::string_view kToolStatus = "status";
inline constexpr std::string_view kToolStatusCompleted = "completed";
inline constexpr std::string_view kRawInput = "rawInput";
inline constexpr std::string_view kQuery = "query";
inline constexpr std::string_view kContent = "content";

// "session/request_permission" and "elicitation/create".
inline constexpr std::string_view kPermissionOptionID = "optionId";
inline constexpr std::string_view kPermissionKind = "kind";
inline constexpr std::string_view kPermissionRejectOnce = "reject_once";
inline constexpr std::string_view kOutcome = "outcome";
inline constexpr std::string_view kOutcomeSelected = "selected";
inline constexpr std::string_view kOutcomeCancelled = "cancelled";
inline constexpr std::string_view kAction = "action";
inline constexpr std::string_view kActionDecline = "decline";

}  // namespace acp::wire
