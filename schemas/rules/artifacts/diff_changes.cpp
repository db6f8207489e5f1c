#include "schemas/rules/artifacts/diff_changes.h"

#include <algorithm>
#include <cstddef>

namespace rules::artifacts {
namespace {

using common::v1::DiffLine;
using common::v1::DiffRange;

bool IsWordByte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 128 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
         (byte >= '0' && byte <= '9') || byte == '_';
}

// The part [start, end) of `text`, widened to word boundaries; nothing when the part is empty or
// covers the whole line.
std::optional<DiffRange> WidenedRange(std::string_view text, size_t start, size_t end) {
  if (start >= end) return std::nullopt;
  while (start > 0 && start < text.size() && IsWordByte(text[start - 1]) &&
         IsWordByte(text[start])) {
    --start;
  }
  while (end > 0 && end < text.size() && IsWordByte(text[end - 1]) && IsWordByte(text[end])) {
    ++end;
  }
  if (start == 0 && end == text.size()) return std::nullopt;
  DiffRange range;
  range.set_start_utf8(static_cast<uint32_t>(start));
  range.set_length_utf8(static_cast<uint32_t>(end - start));
  return range;
}

}  // namespace

PairChanges ChangesOfPair(std::string_view removed, std::string_view added) {
  const size_t shorter = std::min(removed.size(), added.size());
  size_t prefix = 0;
  while (prefix < shorter && removed[prefix] == added[prefix]) ++prefix;
  size_t suffix = 0;
  while (suffix < shorter - prefix &&
         removed[removed.size() - 1 - suffix] == added[added.size() - 1 - suffix]) {
    ++suffix;
  }
  const size_t longer = std::max(removed.size(), added.size());
  if (4 * (prefix + suffix) < longer) return {};
  // A line of which nothing changed gets no range, even where the other line's change sits
  // inside a word.
  return PairChanges{
      .removed = WidenedRange(removed, prefix, removed.size() - suffix),
      .added = WidenedRange(added, prefix, added.size() - suffix),
  };
}

void AddLineChanges(common::v1::DiffHunk& hunk) {
  auto& lines = *hunk.mutable_lines();
  for (auto& line : lines) line.clear_changes();
  const int count = lines.size();
  int at = 0;
  while (at < count) {
    if (lines[at].kind() != common::v1::DIFF_LINE_KIND_REMOVED) {
      ++at;
      continue;
    }
    const int removed_start = at;
    while (at < count && lines[at].kind() == common::v1::DIFF_LINE_KIND_REMOVED) ++at;
    const int added_start = at;
    while (at < count && lines[at].kind() == common::v1::DIFF_LINE_KIND_ADDED) ++at;
    const int pairs = std::min(added_start - removed_start, at - added_start);
    for (int k = 0; k < pairs; ++k) {
      DiffLine& removed = lines[removed_start + k];
      DiffLine& added = lines[added_start + k];
      PairChanges changes = ChangesOfPair(removed.text(), added.text());
      if (changes.removed) *removed.add_changes() = *changes.removed;
      if (changes.added) *added.add_changes() = *changes.added;
    }
  }
}

}  // namespace rules::artifacts
