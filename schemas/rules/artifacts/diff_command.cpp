#include "schemas/rules/artifacts/diff_command.h"

#include <fmt/format.h>

namespace rules::artifacts {
namespace {

std::string_view BaseName(std::string_view program) {
  const size_t slash = program.rfind('/');
  return slash == std::string_view::npos ? program : program.substr(slash + 1);
}

bool AsksForNoPatch(std::string_view arg) {
  return arg == "--name-only" || arg == "--name-status" || arg == "--word-diff" ||
         arg.starts_with("--word-diff=") || arg == "--color-words" ||
         arg.starts_with("--color-words=");
}

bool IsPatchCommand(std::string_view program, std::span<const std::string> args) {
  const std::string_view name = BaseName(program);
  if (name == "git") {
    if (args.empty() || (args[0] != "diff" && args[0] != "show")) return false;
  } else if (name == "gh") {
    if (args.size() < 2 || args[0] != "pr" || args[1] != "diff") return false;
  } else {
    return false;
  }
  for (const std::string& arg : args) {
    if (arg == "--") break;
    if (AsksForNoPatch(arg)) return false;
  }
  return true;
}

std::string ShortenGitHubAddresses(std::string_view text) {
  static constexpr std::string_view kPrefixes[] = {"https://github.com/", "http://github.com/",
                                                   "https://www.github.com/",
                                                   "http://www.github.com/"};
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    bool shortened = false;
    for (std::string_view prefix : kPrefixes) {
      if (text.substr(at).starts_with(prefix)) {
        out += "@gh/";
        at += prefix.size();
        shortened = true;
        break;
      }
    }
    if (!shortened) out += text[at++];
  }
  return out;
}

}  // namespace

base::Result<void> CheckPatchCommand(std::string_view program, std::span<const std::string> args) {
  if (IsPatchCommand(program, args)) return {};
  std::string line(program);
  for (const std::string& arg : args) line += " " + arg;
  return base::Fail(kNotAPatchCommand,
                    fmt::format("`{}` does not print a patch; use git diff, git show or gh pr "
                                "diff, without --name-only, --word-diff or --color-words",
                                line));
}

std::string PatchCommandText(std::span<const std::string> args) {
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i > 0) text += ' ';
    text += args[i];
  }
  return text;
}

std::string DiffTitle(std::string_view program, std::span<const std::string> args) {
  std::string title(program);
  for (const std::string& arg : args) title += " " + arg;
  return ShortenGitHubAddresses(title);
}

std::optional<std::string> BranchRangeBase(std::string_view program,
                                           std::span<const std::string> args) {
  if (BaseName(program) != "git" || args.empty() || args[0] != "diff") return std::nullopt;
  std::optional<std::string> base;
  int revisions = 0;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") break;
    if (arg.starts_with("-")) continue;
    ++revisions;
    const size_t dots = arg.find("...");
    if (dots == std::string::npos || dots == 0) continue;
    const std::string_view head = std::string_view(arg).substr(dots + 3);
    if (head.empty() || head == "HEAD") base = arg.substr(0, dots);
  }
  if (revisions != 1) return std::nullopt;
  return base;
}

bool PullRequestBaseMatches(std::string_view pull_request_base, std::string_view range_base) {
  if (range_base.starts_with("origin/")) range_base.remove_prefix(7);
  return !pull_request_base.empty() && pull_request_base == range_base;
}

std::string DiffReplaceKey(std::string_view repo, std::string_view command,
                           std::optional<std::string_view> branch,
                           std::optional<uint32_t> pull_request_number) {
  if (branch && !branch->empty()) return fmt::format("branch/{}/{}", repo, *branch);
  if (pull_request_number) return fmt::format("pr/{}/{}", repo, *pull_request_number);
  return fmt::format("diff/{}/{}", repo, command);
}

}  // namespace rules::artifacts
