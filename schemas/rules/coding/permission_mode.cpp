#include "schemas/rules/coding/permission_mode.h"

#include <fmt/format.h>

#include <algorithm>

#include "base/go_format.h"
#include "base/text.h"

namespace rules::coding {

using common::v1::CODING_PERMISSION_MODE_ACCEPT_EDITS;
using common::v1::CODING_PERMISSION_MODE_AUTO;
using common::v1::CODING_PERMISSION_MODE_BYPASS;
using common::v1::CODING_PERMISSION_MODE_DONT_ASK;
using common::v1::CODING_PERMISSION_MODE_INHERIT;
using common::v1::CODING_PERMISSION_MODE_MANUAL;
using common::v1::CODING_PERMISSION_MODE_PLAN;
using common::v1::CODING_PERMISSION_MODE_UNSPECIFIED;

std::optional<std::string_view> PermissionModeLaunchText(CodingPermissionMode mode) {
  switch (mode) {
    case CODING_PERMISSION_MODE_UNSPECIFIED:
    case CODING_PERMISSION_MODE_INHERIT:
      return "inherit";
    case CODING_PERMISSION_MODE_MANUAL:
      return "default";
    case CODING_PERMISSION_MODE_AUTO:
      return "auto";
    case CODING_PERMISSION_MODE_ACCEPT_EDITS:
      return "acceptEdits";
    case CODING_PERMISSION_MODE_PLAN:
      return "plan";
    case CODING_PERMISSION_MODE_DONT_ASK:
      return "dontAsk";
    case CODING_PERMISSION_MODE_BYPASS:
      return "bypassPermissions";
    default:
      return std::nullopt;
  }
}

base::Result<CodingPermissionMode> ParsePermissionModeLaunchText(std::string_view text) {
  if (text.empty() || text == "inherit") return CODING_PERMISSION_MODE_INHERIT;
  if (text == "manual" || text == "default") return CODING_PERMISSION_MODE_MANUAL;
  if (text == "auto") return CODING_PERMISSION_MODE_AUTO;
  if (text == "acceptEdits") return CODING_PERMISSION_MODE_ACCEPT_EDITS;
  if (text == "plan") return CODING_PERMISSION_MODE_PLAN;
  if (text == "dontAsk") return CODING_PERMISSION_MODE_DONT_ASK;
  if (text == "bypassPermissions") return CODING_PERMISSION_MODE_BYPASS;
  return base::Fail(fmt::format("unsupported permission mode {}", base::Quote(text)));
}

ClaudeCodeMode ClaudeCodeModeFor(CodingPermissionMode mode) {
  switch (mode) {
    case CODING_PERMISSION_MODE_UNSPECIFIED:
    case CODING_PERMISSION_MODE_INHERIT:
      return {EngineModeKind::kEngineDefault, ""};
    case CODING_PERMISSION_MODE_MANUAL:
      return {EngineModeKind::kMode, "default"};
    case CODING_PERMISSION_MODE_AUTO:
      return {EngineModeKind::kMode, "auto"};
    case CODING_PERMISSION_MODE_ACCEPT_EDITS:
      return {EngineModeKind::kMode, "acceptEdits"};
    case CODING_PERMISSION_MODE_PLAN:
      return {EngineModeKind::kMode, "plan"};
    case CODING_PERMISSION_MODE_DONT_ASK:
      return {EngineModeKind::kMode, "dontAsk"};
    case CODING_PERMISSION_MODE_BYPASS:
      return {EngineModeKind::kMode, "bypassPermissions"};
    default:
      return {};
  }
}

CodexMode CodexModeFor(CodingPermissionMode mode) {
  switch (mode) {
    case CODING_PERMISSION_MODE_UNSPECIFIED:
    case CODING_PERMISSION_MODE_INHERIT:
      return {EngineModeKind::kEngineDefault, "", ""};
    case CODING_PERMISSION_MODE_MANUAL:
      return {EngineModeKind::kMode, "untrusted", "workspaceWrite"};
    case CODING_PERMISSION_MODE_AUTO:
      return {EngineModeKind::kMode, "on-request", "workspaceWrite"};
    case CODING_PERMISSION_MODE_DONT_ASK:
      return {EngineModeKind::kMode, "never", "workspaceWrite"};
    case CODING_PERMISSION_MODE_BYPASS:
      return {EngineModeKind::kMode, "never", "dangerFullAccess"};
    default:
      return {};
  }
}

AntigravityMode AntigravityModeFor(CodingPermissionMode mode) {
  switch (mode) {
    case CODING_PERMISSION_MODE_UNSPECIFIED:
    case CODING_PERMISSION_MODE_INHERIT:
      return {EngineModeKind::kEngineDefault, ""};
    case CODING_PERMISSION_MODE_MANUAL:
      return {EngineModeKind::kMode, "default"};
    case CODING_PERMISSION_MODE_AUTO:
      return {EngineModeKind::kMode, "auto"};
    case CODING_PERMISSION_MODE_ACCEPT_EDITS:
      return {EngineModeKind::kMode, "accept-edits"};
    case CODING_PERMISSION_MODE_PLAN:
      return {EngineModeKind::kMode, "plan"};
    case CODING_PERMISSION_MODE_BYPASS:
      return {EngineModeKind::kCliBypass, ""};
    default:
      return {};
  }
}

std::optional<CodingPermissionMode> AntigravityModeFromWord(std::string_view word) {
  for (CodingPermissionMode mode :
       {CODING_PERMISSION_MODE_MANUAL, CODING_PERMISSION_MODE_AUTO,
        CODING_PERMISSION_MODE_ACCEPT_EDITS, CODING_PERMISSION_MODE_PLAN}) {
    if (AntigravityModeFor(mode).mode == word) return mode;
  }
  return std::nullopt;
}

CodingPermissionMode CodexModeFromPolicy(std::string_view approval_policy,
                                         std::string_view sandbox) {
  for (CodingPermissionMode mode :
       {CODING_PERMISSION_MODE_MANUAL, CODING_PERMISSION_MODE_AUTO, CODING_PERMISSION_MODE_DONT_ASK,
        CODING_PERMISSION_MODE_BYPASS}) {
    const CodexMode codex = CodexModeFor(mode);
    if (codex.approval_policy == approval_policy && codex.sandbox == sandbox) return mode;
  }
  return CODING_PERMISSION_MODE_UNSPECIFIED;
}

std::optional<bool> CodexNetworkAccess(std::string_view sandbox,
                                       std::optional<bool> sandbox_network_access) {
  if (sandbox == "dangerFullAccess") return true;
  if (sandbox == "workspaceWrite" || sandbox == "readOnly") return sandbox_network_access;
  return std::nullopt;
}

std::string PermissionModeErrorName(CodingPermissionMode mode) {
  constexpr std::string_view kPrefix = "CODING_PERMISSION_MODE_";
  std::string_view name = common::v1::CodingPermissionMode_Name(mode);
  if (name.empty()) return std::to_string(static_cast<int>(mode));
  if (name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  return base::AsciiLower(name);
}

std::string PermissionModeSummary(CodingPermissionMode mode) {
  std::string name = PermissionModeErrorName(mode);
  std::replace(name.begin(), name.end(), '_', ' ');
  return "permission mode " + name;
}

base::Result<void> CheckBypassAuthorization(CodingPermissionMode mode, bool authorized) {
  if (mode == CODING_PERMISSION_MODE_BYPASS && !authorized) {
    return base::Fail("bypass requires explicit authorization");
  }
  return {};
}

}  // namespace rules::coding
