#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The header line of a hunk: "@@ -<old start>[,<old count>] +<new start>[,<new count>] @@
// [<section>]".
namespace rules::artifacts {

struct HunkHeader {
  uint32_t old_start = 0;
  uint32_t old_lines = 1;
  uint32_t new_start = 0;
  uint32_t new_lines = 1;
  std::string section;  // the text after the closing "@@" and one optional space
};

// The header that `line` (without its line feed) holds, or nothing when it is not a hunk header
// or a number does not fit in 32 bits. A count left out means 1.
std::optional<HunkHeader> ParseHunkHeader(std::string_view line);

}  // namespace rules::artifacts
