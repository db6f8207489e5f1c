#pragma once

// What the coding CLIs answer, mapped into a provider entry: one function per answer, so the
// readers (cli_readers.h) only run the CLIs and hand their answers here.

#include <string_view>

#include "virir/internal/entities/json.h"
#include "virir/internal/subscriptionusage/values.h"

namespace subscriptionusage {

// The "authMethod" Claude Code reports for a sign-in with a Claude subscription account.
inline constexpr std::string_view kClaudeSubscriptionAuthMethod = "claude.ai";

// Codex: the account answer ({"account": {"type", "planType"}}) decides the connection; false
// when the reader stops there.
bool codexAccount(const entities::json::Document& answer, Entry& entry);
// Codex: the windows and reset credits of an "account/rateLimits/read" answer.
void codexRateLimits(const entities::json::Document& answer, Entry& entry);

// Claude Code: the "auth status --json" output and whether the command succeeded; false when
// the reader stops there.
bool claudeAuthStatus(std::string_view output, bool succeeded, Entry& entry);
// Claude Code: the "get_usage" answer.
void claudeUsage(const entities::json::Document& answer, Entry& entry);

// Antigravity: the "/usage" command's output.
void antigravityUsage(std::string_view output, Entry& entry);

}  // namespace subscriptionusage
