#pragma once

// Deleting a file or folder tree without ever following a symbolic link.

#include <cstddef>
#include <string>

#include "base/error.h"

namespace repositories {

// The deepest folder nesting RemoveTree walks into; a deeper tree fails the removal.
inline constexpr std::size_t kMaxRemoveDepth = 256;

// Removes `name` in the folder `parent` (an absolute path without symbolic links) with
// everything below it. Every folder is opened relative to the one above it without following a
// link, so a link inside the tree, or one swapped in for `parent`'s elements, is removed or
// refused, never followed. Something already gone is no failure. Errors: "remove <path>:
// <errno text>", "open <path>: <errno text>" (an element of `parent` that is a link included:
// "too many levels of symbolic links").
base::Result<void> RemoveTree(const std::string& parent, const std::string& name);

}  // namespace repositories
