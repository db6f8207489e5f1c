#pragma once

// The readers of the coding CLIs: Codex through its app server, Claude Code through its sign-in
// status and a usage control request, Antigravity through its "/usage" command.

#include <string>
#include <string_view>

#include "base/context.h"
#include "virir/internal/subscriptionusage/values.h"

namespace subscriptionusage {

// The folder name prefix of the Antigravity reader's temporary folder (in the private folder).
inline constexpr std::string_view kAntigravityFolderPrefix = "direri-agy-usage-";

void readCodex(const base::Context& ctx, const std::string& path, Entry& entry);
void readClaudeCode(const base::Context& ctx, const std::string& path, Entry& entry);
void readAntigravity(const base::Context& ctx, const std::string& path, Entry& entry);

}  // namespace subscriptionusage
