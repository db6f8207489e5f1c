#pragma once

#include <cstddef>
#include <cstdint>

// How much of a patch a diff artifact keeps.
namespace rules::artifacts {

// Bytes of a patch command's output that are read; the rest is dropped. A reader that streams
// the output should read one byte more than this, so that the parser sees that output was cut.
inline constexpr size_t kMaxPatchBytes = 8 * 1024 * 1024;

// Files kept of a patch; a patch of exactly this many loses none.
inline constexpr size_t kMaxDiffFiles = 1000;

// Hunk lines (lines of `lines`, not context) kept over all files, and of one file.
inline constexpr uint32_t kMaxDiffHunkLines = 6000;
inline constexpr uint32_t kMaxFileHunkLines = 2000;

// Unchanged lines added around hunks over all files, and per side of one hunk.
inline constexpr uint32_t kMaxDiffContextLines = 3000;
inline constexpr uint32_t kMaxContextLinesPerSide = 50;

// The largest new-side file content used for context.
inline constexpr size_t kMaxContextContentBytes = 1024 * 1024;

}  // namespace rules::artifacts
