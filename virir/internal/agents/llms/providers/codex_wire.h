#pragma once

// The names of the Codex app server's protocol that the Codex back-end speaks, spelled as the
// Codex CLI (0.169) speaks them: requests it sends, notifications and items it reads, and the
// members and values of both. The message frame's own members are codexappserver::wire's.

#include <string_view>

namespace providers::codex_wire {

// Requests of the client.
inline constexpr std::string_view kThreadStart = "thread/start";
inline constexpr std::string_view kTurnStart = "turn/start";
inline constexpr std::string_view kTurnInterrupt = "turn/interrupt";

// Notifications of the server.
inline constexpr std::string_view kError = "error";
inline constexpr std::string_view kItemStarted = "item/started";
inline constexpr std::string_view kItemCompleted = "item/completed";
inline constexpr std::string_view kAgentMessageDelta = "item/agentMessage/delta";
inline constexpr std::string_view kReasoningTextDelta = "item/reasoning/textDelta";
inline constexpr std::string_view kReasoningSummaryTextDelta = "item/reasoning/summaryTextDelta";
inline constexpr std::string_view kTokenUsageUpdated = "thread/tokenUsage/updated";
inline constexpr std::string_view kTurnCompleted = "turn/completed";

// Members of "thread/start" and "turn/start".
inline constexpr std::string_view kCwd = "cwd";
inline constexpr std::string_view kModel = "model";
inline constexpr std::string_view kApprovalPolicy = "approvalPolicy";
inline constexpr std::string_view kSandbox = "sandbox";
inline constexpr std::string_view kEphemeral = "ephemeral";
inline constexpr std::string_view kConfig = "config";
inline constexpr std::string_view kBaseInstructions = "baseInstructions";
inline constexpr std::string_view kDeveloperInstructions = "developerInstructions";
inline constexpr std::string_view kInput = "input";
inline constexpr std::string_view kSummary = "summary";
inline constexpr std::string_view kEffort = "effort";

// Values of "thread/start" and "turn/start".
inline constexpr std::string_view kApprovalNever = "never";
inline constexpr std::string_view kSandboxReadOnly = "read-only";
inline constexpr std::string_view kSummaryAuto = "auto";

// Configuration keys (config.toml's) given with "thread/start".
inline constexpr std::string_view kConfigWebSearch = "web_search";
inline constexpr std::string_view kWebSearchLive = "live";
inline constexpr std::string_view kWebSearchDisabled = "disabled";
inline constexpr std::string_view kConfigFeatures = "features";
inline constexpr std::string_view kFeatureShellTool = "shell_tool";
inline constexpr std::string_view kFeatureUnifiedExec = "unified_exec";

// Input items of "turn/start".
inline constexpr std::string_view kType = "type";
inline constexpr std::string_view kText = "text";
inline constexpr std::string_view kImage = "image";
inline constexpr std::string_view kURL = "url";

// Members of answers and notifications.
inline constexpr std::string_view kThread = "thread";
inline constexpr std::string_view kTurn = "turn";
inline constexpr std::string_view kID = "id";
inline constexpr std::string_view kThreadID = "threadId";
inline constexpr std::string_view kTurnID = "turnId";
inline constexpr std::string_view kItemID = "itemId";
inline constexpr std::string_view kDelta = "delta";
inline constexpr std::string_view kItem = "item";
inline constexpr std::string_view kQuery = "query";
inline constexpr std::string_view kAction = "action";
inline constexpr std::string_view kPattern = "pattern";
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kMessage = "message";
inline constexpr std::string_view kCodexErrorInfo = "codexErrorInfo";
inline constexpr std::string_view kTokenUsage = "tokenUsage";
inline constexpr std::string_view kLast = "last";
inline constexpr std::string_view kWillRetry = "willRetry";
inline constexpr std::string_view kCachedInputTokens = "cachedInputTokens";
inline constexpr std::string_view kInputTokens = "inputTokens";
inline constexpr std::string_view kOutputTokens = "outputTokens";
inline constexpr std::string_view kReasoningOutputTokens = "reasoningOutputTokens";

// Item types and web-search action types.
inline constexpr std::string_view kItemAgentMessage = "agentMessage";
inline constexpr std::string_view kItemWebSearch = "webSearch";
inline constexpr std::string_view kActionOpenPage = "openPage";
inline constexpr std::string_view kActionFindInPage = "findInPage";

// Turn statuses and error information.
inline constexpr std::string_view kTurnStatusCompleted = "completed";
inline constexpr std::string_view kContextWindowExceeded = "contextWindowExceeded";

// The error code of an answer refusing a request of the server (JSON-RPC "method not found").
inline constexpr long long kMethodNotFound = -32601;

}  // namespace providers::codex_wire
