#include "schemas/rules/theme/span_building.h"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "base/utf8.h"

namespace rules::theme {
namespace {

Span MakeSpan(std::uint32_t start, std::uint32_t end, std::string_view kind) {
  Span span;
  span.set_start_utf8(start);
  span.set_length_utf8(end - start);
  span.set_kind(std::string(kind));
  return span;
}

std::uint64_t EndOf(const Span& span) {
  return std::uint64_t{span.start_utf8()} + span.length_utf8();
}

// Orders spans by start, keeping the given order among equal starts. (std::stable_sort would
// do, but its buffer is a deprecated facility under some toolchains.)
void SortByStart(std::vector<Span>& spans) {
  std::vector<std::size_t> order(spans.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) {
    return std::pair(spans[a].start_utf8(), a) < std::pair(spans[b].start_utf8(), b);
  });
  std::vector<Span> sorted;
  sorted.reserve(spans.size());
  for (const std::size_t i : order) sorted.push_back(std::move(spans[i]));
  spans = std::move(sorted);
}

}  // namespace

std::vector<Span> CapSpans(std::vector<Span> spans) {
  SortByStart(spans);
  if (spans.size() <= kMaxSpans) return spans;
  std::erase_if(spans, [](const Span& span) { return span.kind() == "punctuation"; });
  if (spans.size() > kMaxSpans) spans.resize(kMaxSpans);
  return spans;
}

std::vector<Span> FlattenCaptures(std::vector<Capture> captures) {
  std::erase_if(captures, [](const Capture& c) { return c.end <= c.start; });
  // Outer before inner: by start, then longest first, then earliest pattern, then as given.
  std::vector<std::pair<Capture, std::size_t>> indexed;
  indexed.reserve(captures.size());
  for (std::size_t i = 0; i < captures.size(); ++i) indexed.emplace_back(std::move(captures[i]), i);
  std::ranges::sort(indexed, [](const auto& x, const auto& y) {
    const Capture& a = x.first;
    const Capture& b = y.first;
    return std::tuple(a.start, b.end, a.pattern, x.second) <
           std::tuple(b.start, a.end, b.pattern, y.second);
  });
  captures.clear();
  for (auto& [capture, index] : indexed) captures.push_back(std::move(capture));
  // Of captures over the same range, the first (earliest pattern) stays.
  const auto same_range = [](const Capture& a, const Capture& b) {
    return a.start == b.start && a.end == b.end;
  };
  captures.erase(std::unique(captures.begin(), captures.end(), same_range), captures.end());

  // Each capture paints its range over those before it in this order, so an inner capture wins
  // and the enclosing one shows around it. `open` holds the captures still painting.
  std::vector<Span> spans;
  std::vector<const Capture*> open;
  std::uint32_t cursor = 0;
  const auto emit_until = [&](const Capture& capture, std::uint32_t until) {
    const std::uint32_t from = std::max(cursor, capture.start);
    const std::uint32_t to = std::min(until, capture.end);
    if (from < to) spans.push_back(MakeSpan(from, to, capture.kind));
    cursor = std::max(cursor, to);
  };
  for (const Capture& capture : captures) {
    while (!open.empty() && open.back()->end <= capture.start) {
      emit_until(*open.back(), open.back()->end);
      open.pop_back();
    }
    if (!open.empty()) emit_until(*open.back(), capture.start);
    cursor = std::max(cursor, capture.start);
    open.push_back(&capture);
  }
  while (!open.empty()) {
    emit_until(*open.back(), open.back()->end);
    open.pop_back();
  }
  return spans;
}

std::vector<Span> SpliceSpans(const std::vector<Span>& outer, std::uint32_t begin,
                              std::uint32_t end, const std::vector<Span>& inner) {
  end = std::max(begin, end);
  std::vector<Span> spans;
  for (const Span& span : outer) {
    const std::uint64_t start = span.start_utf8();
    const std::uint64_t stop = EndOf(span);
    if (start < begin) {
      spans.push_back(MakeSpan(span.start_utf8(),
                               static_cast<std::uint32_t>(std::min<std::uint64_t>(stop, begin)),
                               span.kind()));
    }
    if (stop > end) {
      spans.push_back(MakeSpan(static_cast<std::uint32_t>(std::max<std::uint64_t>(start, end)),
                               static_cast<std::uint32_t>(stop), span.kind()));
    }
  }
  for (const Span& span : inner) {
    const std::uint64_t start = std::uint64_t{begin} + span.start_utf8();
    const std::uint64_t stop = std::min<std::uint64_t>(start + span.length_utf8(), end);
    if (start >= stop) continue;
    spans.push_back(
        MakeSpan(static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(stop), span.kind()));
  }
  std::erase_if(spans, [](const Span& span) { return span.length_utf8() == 0; });
  SortByStart(spans);
  return spans;
}

std::string TruncateSourceText(std::string_view text) {
  constexpr std::size_t max_bytes = kMaxSourceBytes;
  if (text.size() <= max_bytes) return std::string(text);
  const std::size_t total_chars = base::CountCodePoints(text);
  const auto note_for = [&](std::size_t kept) {
    const std::size_t kept_chars = base::CountCodePoints(text.substr(0, kept));
    return fmt::format(
        "\n\n[Truncated source: original {} bytes ({} characters); omitted {} bytes ({} "
        "characters).]",
        text.size(), total_chars, text.size() - kept, total_chars - kept_chars);
  };
  // The note's length depends on how much is left out. Start from the longest note (nothing
  // kept) and grow the kept part while the shorter notes that follow leave room; the note only
  // shrinks as more is kept, so every step still fits.
  std::size_t kept = 0;
  std::string note = note_for(0);
  for (bool first = true;; first = false) {
    const std::size_t next = base::BoundaryAtOrBefore(text, max_bytes - note.size());
    if (!first && next <= kept) break;
    kept = next;
    std::string next_note = note_for(kept);
    const bool same = next_note.size() == note.size();
    note = std::move(next_note);
    if (same) break;
  }
  return std::string(text.substr(0, kept)) + note;
}

}  // namespace rules::theme
