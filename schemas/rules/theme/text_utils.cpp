#include "rules/theme/text_utils.h"

#include <cstdint>

namespace rules::theme {
namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

struct Decoded {
  char32_t code_point;
  std::size_t width;
};

// Decodes one code point, refusing overlong forms, surrogates and values above U+10FFFF.
Decoded Decode(std::string_view text, std::size_t pos) {
  constexpr Decoded kInvalid{0xFFFD, 1};
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const std::size_t left = text.size() - pos;
  const unsigned char b0 = at(0);
  if (b0 < 0x80) return {b0, 1};
  if (b0 < 0xC2) return kInvalid;
  if (b0 < 0xE0) {
    if (left < 2 || !IsContinuation(at(1))) return kInvalid;
    return {static_cast<char32_t>(((b0 & 0x1F) << 6) | (at(1) & 0x3F)), 2};
  }
  if (b0 < 0xF0) {
    if (left < 3 || !IsContinuation(at(1)) || !IsContinuation(at(2))) return kInvalid;
    const char32_t c = ((b0 & 0x0F) << 12) | ((at(1) & 0x3F) << 6) | (at(2) & 0x3F);
    if (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF)) return kInvalid;
    return {c, 3};
  }
  if (b0 < 0xF5) {
    if (left < 4 || !IsContinuation(at(1)) || !IsContinuation(at(2)) || !IsContinuation(at(3))) {
      return kInvalid;
    }
    const char32_t c =
        ((b0 & 0x07) << 18) | ((at(1) & 0x3F) << 12) | ((at(2) & 0x3F) << 6) | (at(3) & 0x3F);
    if (c < 0x10000 || c > 0x10FFFF) return kInvalid;
    return {c, 4};
  }
  return kInvalid;
}

}  // namespace

std::size_t CodePointWidth(std::string_view text, std::size_t pos) {
  return Decode(text, pos).width;
}

char32_t CodePointAt(std::string_view text, std::size_t pos) {
  return Decode(text, pos).code_point;
}

std::size_t CountCodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += Decode(text, pos).width) ++count;
  return count;
}

bool IsCodePointBoundary(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos >= text.size()) return pos <= text.size();
  if (!IsContinuation(static_cast<unsigned char>(text[pos]))) return true;
  // A continuation byte lies inside a code point only when a valid sequence that starts within
  // the three bytes before it reaches over it; a lead byte is never inside another sequence.
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    const std::size_t lead = pos - back;
    if (IsContinuation(static_cast<unsigned char>(text[lead]))) continue;
    return lead + Decode(text, lead).width <= pos;
  }
  return true;
}

std::size_t BoundaryAtOrBefore(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  while (!IsCodePointBoundary(text, limit)) --limit;
  return limit;
}

bool IsSpace(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

std::string_view TrimSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const Decoded d = Decode(text, begin);
    if (d.width == 1 && d.code_point == 0xFFFD) break;
    if (!IsSpace(d.code_point)) break;
    begin += d.width;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t start = BoundaryAtOrBefore(text, end - 1);
    const Decoded d = Decode(text, start);
    if (start + d.width != end || !IsSpace(d.code_point)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool HasControlCharacter(std::string_view text, bool allow_tab_and_line_feed) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Decoded d = Decode(text, pos);
    pos += d.width;
    const char32_t c = d.code_point;
    if (allow_tab_and_line_feed && (c == '\t' || c == '\n')) continue;
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  }
  return false;
}

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
  if (suffix.size() > text.size()) return false;
  return AsciiLower(text.substr(text.size() - suffix.size())) == AsciiLower(suffix);
}

}  // namespace rules::theme
