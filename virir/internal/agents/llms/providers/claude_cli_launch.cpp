#include "virir/internal/agents/llms/providers/claude_cli_launch.h"

#include <array>

#include "base/text.h"
#include "virir/internal/agents/llms/providers/cli_session.h"
#include "virir/internal/utils/claudecode/client.h"

namespace providers {
namespace {

constexpr std::string_view kModelPrefix = "claude-cli/";
constexpr std::string_view kWebTools = "WebSearch,WebFetch";

}  // namespace

std::string claudeCLIEffort(std::string_view effort) {
  static constexpr std::array<std::string_view, 5> kEfforts = {"low", "medium", "high", "xhigh",
                                                               "max"};
  std::string word = base::AsciiLower(base::TrimSpace(effort));
  for (std::string_view known : kEfforts) {
    if (word == known) return word;
  }
  return "xhigh";
}

std::vector<std::string> cliEnvironment() {
  // The same variables the coding threads withhold from an isolated Claude Code.
  std::vector<std::string> env = claudecode::Environment(/*isolated=*/true);
  env.emplace_back("CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC=1");
  env.emplace_back("DISABLE_AUTO_COMPACT=1");
  return env;
}

std::string ClaudeCLILaunch::RawModelName() const {
  return model != nullptr ? model->RawModelName : std::string();
}

std::string ClaudeCLILaunch::Key() const {
  return cliLaunchKey({RawModelName(), directory, system_prompt, cliFlag(replace_system_prompt),
                       effort, cliFlag(web_search)});
}

base::Result<ClaudeCLILaunch> resolveCLILaunch(const base::Context& ctx,
                                               const entities::LLMConversation& conversation,
                                               zeru::DocumentsService* documents,
                                               std::string_view working_directory) {
  base::Result<CLISystemPromptAndDirectory> prompt_and_directory =
      cliSystemPromptAndDirectory(ctx, conversation, documents, working_directory);
  if (!prompt_and_directory) return std::unexpected(prompt_and_directory.error());
  ClaudeCLILaunch launch;
  launch.system_prompt = std::move(prompt_and_directory->system_prompt);
  launch.directory = std::move(prompt_and_directory->directory);
  if (conversation.Prompt) {
    launch.replace_system_prompt = conversation.Prompt->ReplaceDefaultSystemPrompt;
  }
  entities::ModelParams params;
  if (conversation.Model) {
    launch.model = conversation.Model->Model;
    params = conversation.Model->GetModelParams();
  }
  launch.effort = claudeCLIEffort(params.ReasoningEffort);
  launch.web_search = params.WebSearchEnabled();
  return launch;
}

std::vector<std::string> claudeCLIArguments(const ClaudeCLILaunch& launch) {
  std::string model = launch.RawModelName();
  if (model.starts_with(kModelPrefix)) model.erase(0, kModelPrefix.size());
  std::vector<std::string> args = {"-p",
                                   "--input-format",
                                   "stream-json",
                                   "--output-format",
                                   "stream-json",
                                   "--include-partial-messages",
                                   "--replay-user-messages",
                                   "--verbose",
                                   "--tools",
                                   launch.web_search ? std::string(kWebTools) : std::string(),
                                   "--disallowedTools",
                                   "mcp__*",
                                   "--strict-mcp-config",
                                   "--mcp-config",
                                   R"({"mcpServers":{}})",
                                   "--no-chrome",
                                   "--disable-slash-commands",
                                   "--setting-sources",
                                   "",
                                   "--settings",
                                   R"({"disableAllHooks":true})",
                                   "--no-session-persistence",
                                   "--model",
                                   std::move(model),
                                   "--effort",
                                   launch.effort};
  if (launch.web_search) {
    args.emplace_back("--allowedTools");
    args.emplace_back(kWebTools);
  }
  if (launch.replace_system_prompt) {
    args.emplace_back("--system-prompt");
    args.push_back(launch.system_prompt);
  } else if (!launch.system_prompt.empty()) {
    args.emplace_back("--append-system-prompt");
    args.push_back(launch.system_prompt);
  }
  return args;
}

}  // namespace providers
