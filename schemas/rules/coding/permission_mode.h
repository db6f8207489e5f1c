#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "common/v1/coding_types.pb.h"

// Permission modes: the launch texts, how each engine carries a mode, and how modes read in
// errors and change summaries.
namespace rules::coding {

using common::v1::CodingPermissionMode;

// The word Direri writes into a thread's launch: "inherit" for unset and INHERIT, "default" for
// MANUAL, then "auto", "acceptEdits", "plan", "dontAsk", "bypassPermissions". Nothing for a
// number this build does not know (an empty word would read back as INHERIT).
std::optional<std::string_view> PermissionModeLaunchText(CodingPermissionMode mode);

// Reads a launch word back: also "" and "inherit" as INHERIT and "manual" as MANUAL. Any other
// word fails with "unsupported permission mode %q".
base::Result<CodingPermissionMode> ParsePermissionModeLaunchText(std::string_view text);

// How an engine runs a requested mode.
enum class EngineModeKind {
  kEngineDefault,  // The CLI's own mode applies (unset, INHERIT).
  kMode,           // The engine runs the named mode.
  kCliBypass,      // Antigravity: the CLI's own bypass mode.
  kNotOffered,     // The engine has no such mode.
};

struct ClaudeCodeMode {
  EngineModeKind kind = EngineModeKind::kNotOffered;
  std::string_view mode;  // "default", "auto", "acceptEdits", "plan", "dontAsk", ...
};
ClaudeCodeMode ClaudeCodeModeFor(CodingPermissionMode mode);

struct CodexMode {
  EngineModeKind kind = EngineModeKind::kNotOffered;
  std::string_view approval_policy;  // "untrusted", "on-request" or "never"
  std::string_view sandbox;          // "workspaceWrite" or "dangerFullAccess"
};
CodexMode CodexModeFor(CodingPermissionMode mode);

struct AntigravityMode {
  EngineModeKind kind = EngineModeKind::kNotOffered;
  std::string_view mode;  // "default", "auto", "accept-edits" or "plan"
};
AntigravityMode AntigravityModeFor(CodingPermissionMode mode);

// The mode an Antigravity "mode" option value stands for; nothing for other values.
std::optional<CodingPermissionMode> AntigravityModeFromWord(std::string_view word);

// The mode a Codex approval policy and sandbox report, through the table of `CodexModeFor`;
// UNSPECIFIED for a pair the table does not hold.
CodingPermissionMode CodexModeFromPolicy(std::string_view approval_policy,
                                         std::string_view sandbox);

// Codex's effective network access: true for "dangerFullAccess", the sandbox's own network flag
// for "workspaceWrite" and "readOnly", nothing otherwise.
std::optional<bool> CodexNetworkAccess(std::string_view sandbox,
                                       std::optional<bool> sandbox_network_access);

// The mode's value name without "CODING_PERMISSION_MODE_", in lower case ("accept_edits"), as
// errors print it; the number for a value without a name.
std::string PermissionModeErrorName(CodingPermissionMode mode);

// The mode in the summary of a change: "permission mode accept edits".
std::string PermissionModeSummary(CodingPermissionMode mode);

// A launch in BYPASS needs Direri's explicit authorization: without it the thread does not
// start, "bypass requires explicit authorization".
base::Result<void> CheckBypassAuthorization(CodingPermissionMode mode, bool authorized);

}  // namespace rules::coding
