#pragma once

// How Claude Code is started for a conversation: the launch settings, the effort word, the
// child's environment and its arguments in stream-JSON print mode.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace zeru {
class DocumentsService;
}

namespace providers {

// The version every model needs at least.
inline constexpr std::string_view kClaudeCLIMinimumVersion = "2.1.206";

// The model parameters' reasoning effort, trimmed and lower-cased, when it is "low", "medium",
// "high", "xhigh" or "max"; "xhigh" otherwise.
std::string claudeCLIEffort(std::string_view effort);

// The agent's environment without the variables that carry its Anthropic or Claude Code
// settings and credentials ("ANTHROPIC_*", "CLAUDE_CODE_*", "CLAUDECODE", "ACCESS_TOKEN"),
// followed by "CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1" and "DISABLE_AUTO_COMPACT=1".
std::vector<std::string> cliEnvironment();

// What a conversation starts Claude Code with.
struct ClaudeCLILaunch {
  std::shared_ptr<const entities::Model> model;  // the catalogue model; may be null
  std::string system_prompt;
  bool replace_system_prompt = false;
  std::string directory;
  std::string effort;
  bool web_search = false;

  // The catalogue model's raw name ("" without one).
  std::string RawModelName() const;
  // The launch key: raw model name, directory, system prompt, replace flag, effort, web search.
  std::string Key() const;
};

// The launch settings of `conversation`; the failures of cliSystemPromptAndDirectory.
base::Result<ClaudeCLILaunch> resolveCLILaunch(const base::Context& ctx,
                                               const entities::LLMConversation& conversation,
                                               zeru::DocumentsService* documents,
                                               std::string_view working_directory);

// The CLI's arguments (without the program) for a session of `launch`.
std::vector<std::string> claudeCLIArguments(const ClaudeCLILaunch& launch);

}  // namespace providers
