#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

// The patch commands a diff artifact is made from, and the title, `command` and replace key that
// follow from them.
namespace rules::artifacts {

inline constexpr base::ErrorKind kNotAPatchCommand{"not a patch command"};

// Refuses a command that is not `git diff`, `git show` or `gh pr diff`, or that asks for names
// only or a word diff ("`%s` does not print a patch; use git diff, git show or gh pr diff,
// without --name-only, --word-diff or --color-words", kNotAPatchCommand). `program` is the
// program as it was named (a path is allowed), `args` the arguments after it.
base::Result<void> CheckPatchCommand(std::string_view program, std::span<const std::string> args);

// The artifact's `command`: the arguments joined by single spaces ("diff main...HEAD").
std::string PatchCommandText(std::span<const std::string> args);

// The artifact's title: the program name and the arguments joined by spaces, every GitHub web
// address prefix ("https://github.com/") shortened to "@gh/".
std::string DiffTitle(std::string_view program, std::span<const std::string> args);

// The base of a branch's changes: for a `git diff` whose one range is "<base>..." or
// "<base>...HEAD", the base; nothing for any other command.
std::optional<std::string> BranchRangeBase(std::string_view program,
                                           std::span<const std::string> args);

// True when a pull request whose base branch is `pull_request_base` belongs to a range whose base
// is `range_base`; a leading "origin/" of the range's base is ignored.
bool PullRequestBaseMatches(std::string_view pull_request_base, std::string_view range_base);

// The replace key of a diff: "branch/<repo>/<branch>" when `branch` (the current branch of a
// branch range, or a pull request's head branch) is known; else "pr/<repo>/<number>" when a pull
// request is known; else "diff/<repo>/<command>".
std::string DiffReplaceKey(std::string_view repo, std::string_view command,
                           std::optional<std::string_view> branch,
                           std::optional<uint32_t> pull_request_number);

}  // namespace rules::artifacts
