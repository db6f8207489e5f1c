#include "schemas/rules/artifacts/hunk_header.h"

#include <limits>

namespace rules::artifacts {
namespace {

// Reads one or more decimal digits at the front of `text` into `value`.
bool ReadNumber(std::string_view& text, uint32_t& value) {
  size_t at = 0;
  uint64_t number = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    number = number * 10 + static_cast<uint64_t>(text[at] - '0');
    if (number > std::numeric_limits<uint32_t>::max()) return false;
    ++at;
  }
  if (at == 0) return false;
  value = static_cast<uint32_t>(number);
  text.remove_prefix(at);
  return true;
}

bool Consume(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// "<start>[,<count>]" at the front of `text`.
bool ReadRange(std::string_view& text, uint32_t& start, uint32_t& count) {
  if (!ReadNumber(text, start)) return false;
  count = 1;
  if (Consume(text, ",") && !ReadNumber(text, count)) return false;
  return true;
}

}  // namespace

std::optional<HunkHeader> ParseHunkHeader(std::string_view line) {
  HunkHeader header;
  if (!Consume(line, "@@ -") || !ReadRange(line, header.old_start, header.old_lines) ||
      !Consume(line, " +") || !ReadRange(line, header.new_start, header.new_lines) ||
      !Consume(line, " @@")) {
    return std::nullopt;
  }
  Consume(line, " ");
  header.section = std::string(line);
  return header;
}

}  // namespace rules::artifacts
