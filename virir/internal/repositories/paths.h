#pragma once

// Path rules of the repository session: lexical cleaning, containment, and the folders inside
// which the session may delete what it registered.

#include <optional>
#include <string>
#include <string_view>

#include "virir/internal/repositories/session.h"

namespace repositories {

// An absolute path cleaned lexically: repeated separators collapse, "." elements are dropped,
// ".." elements remove the element before them (none above "/"), and a trailing separator is
// dropped ("/" stays "/"). Nothing is read from disk. `path` must begin with "/".
std::string CleanPath(std::string_view path);

// True when the clean absolute `path` is `base` or lies below it.
bool PathWithin(std::string_view path, std::string_view base);

// A path the session may delete: its parent folder with every symbolic link resolved, and its
// last element (never followed).
struct ResolvedPath {
  std::string parent;
  std::string name;
};

// The clean absolute `path` resolved when it lies strictly inside the system temporary folder
// ($TMPDIR when it holds an absolute path, else /tmp), the private per-user folder or one of the
// repository roots `roots` (each resolved); none for "/", $HOME, any of those folders itself or
// an ancestor of one, and for anything outside them.
std::optional<ResolvedPath> ResolveRemovablePath(const std::string& path, const RootTable& roots);

}  // namespace repositories
