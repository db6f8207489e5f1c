#pragma once

#include <optional>
#include <string>
#include <string_view>

// The paths of a git-style patch: C-style quoting and the one-letter side prefixes.
namespace rules::artifacts {

// The value of a C-style quoted path at the start of `text` ("\"a/caf\\303\\251\"" gives
// "a/café"): the escapes \a \b \t \n \v \f \r \" \\ and three octal digits. Gives the value and
// the number of bytes of `text` the quoted form took, or nothing when `text` does not start with
// a well-formed quoted string.
struct QuotedPath {
  std::string value;
  size_t consumed = 0;
};
std::optional<QuotedPath> UnquoteLeadingPath(std::string_view text);

// A path as a header line writes it: unquoted when quoted, otherwise as it is.
std::string UnquotePath(std::string_view text);

// `path` without a leading side prefix "a/", "b/", "c/", "i/", "w/" or "o/".
std::string_view StripSidePrefix(std::string_view path);

// The old and new path of a "diff --git " line, `rest` being the text after that prefix, each
// unquoted and without its side prefix. Unquoted paths with spaces are split where both halves
// name the same file, else at the first space.
struct PathPair {
  std::string old_path;
  std::string new_path;
};
PathPair SplitDiffGitPaths(std::string_view rest);

// The path of a "--- " or "+++ " line, `rest` being the text after that prefix: unquoted, cut at
// a tab (the time stamp some tools append), without its side prefix; nothing for "/dev/null".
std::optional<std::string> FileLinePath(std::string_view rest);

}  // namespace rules::artifacts
