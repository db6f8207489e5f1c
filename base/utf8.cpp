#include "base/utf8.h"

#include <cstdint>

namespace base {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// What a sequence that starts at `pos` holds: the bytes a well-formed sequence with its lead
// byte has (0 when the byte cannot lead one), and how many of them are there and fit (the lead
// included). The sequence is well-formed when the two agree.
struct Sequence {
  std::size_t length;
  std::size_t fitted;
  bool WellFormed() const { return length != 0 && fitted == length; }
};

Sequence ScanSequence(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, 1};
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the byte after the lead
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return {0, 1};
  }
  std::size_t fitted = 1;
  while (fitted < length && pos + fitted < text.size()) {
    const unsigned char next = byte(fitted);
    if (next < (fitted == 1 ? low : 0x80) || next > (fitted == 1 ? high : 0xBF)) break;
    ++fitted;
  }
  return {length, fitted};
}

// `text` with U+FFFD for each byte that is not part of a well-formed sequence, or, with
// `whole_subsequence`, for each lead byte together with the continuation bytes that fit it.
std::string ReplaceInvalid(std::string_view text, bool whole_subsequence) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const Sequence sequence = ScanSequence(text, pos);
    if (sequence.WellFormed()) {
      out.append(text.substr(pos, sequence.length));
      pos += sequence.length;
    } else {
      out.append(kReplacement);
      pos += whole_subsequence ? sequence.fitted : 1;
    }
  }
  return out;
}

}  // namespace

CodePoint DecodeCodePoint(std::string_view text, std::size_t pos) {
  const Sequence sequence = ScanSequence(text, pos);
  if (!sequence.WellFormed()) return {kReplacementCharacter, 1};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  switch (sequence.length) {
    case 1:
      return {byte(0), 1};
    case 2:
      return {static_cast<char32_t>((byte(0) & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
    case 3:
      return {
          static_cast<char32_t>((byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F)),
          3};
    default:
      return {static_cast<char32_t>((byte(0) & 0x07) << 18 | (byte(1) & 0x3F) << 12 |
                                    (byte(2) & 0x3F) << 6 | (byte(3) & 0x3F)),
              4};
  }
}

std::size_t CountCodePoints(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) pos += DecodeCodePoint(text, pos).width;
  return count;
}

bool IsCodePointBoundary(std::string_view text, std::size_t pos) {
  if (pos == 0 || pos >= text.size()) return pos <= text.size();
  if (!IsContinuation(static_cast<unsigned char>(text[pos]))) return true;
  // A continuation byte lies inside a code point only when a well-formed sequence that starts
  // within the three bytes before it reaches over it; a lead byte is never inside another one.
  for (std::size_t back = 1; back <= 3 && back <= pos; ++back) {
    const std::size_t lead = pos - back;
    if (IsContinuation(static_cast<unsigned char>(text[lead]))) continue;
    return lead + DecodeCodePoint(text, lead).width <= pos;
  }
  return true;
}

std::size_t BoundaryAtOrBefore(std::string_view text, std::size_t limit) {
  if (limit >= text.size()) return text.size();
  while (!IsCodePointBoundary(text, limit)) --limit;
  return limit;
}

std::string_view FirstCodePoints(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t taken = 0; taken < count && end < text.size(); ++taken) {
    end += DecodeCodePoint(text, end).width;
  }
  return text.substr(0, end);
}

std::string_view LastCodePoints(std::string_view text, std::size_t count) {
  std::size_t start = text.size();
  for (std::size_t taken = 0; taken < count && start > 0; ++taken) {
    start = BoundaryAtOrBefore(text, start - 1);
  }
  return text.substr(start);
}

std::string CutWithEllipsis(std::string_view text, std::size_t limit) {
  if (CountCodePoints(text) <= limit) return std::string(text);
  std::string out(FirstCodePoints(text, limit == 0 ? 0 : limit - 1));
  out += "…";
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const Sequence sequence = ScanSequence(text, pos);
    if (!sequence.WellFormed()) return false;
    pos += sequence.length;
  }
  return true;
}

std::string ReplaceInvalidUtf8Bytes(std::string_view text) {
  return ReplaceInvalid(text, /*whole_subsequence=*/false);
}

std::string ReplaceInvalidUtf8Subsequences(std::string_view text) {
  return ReplaceInvalid(text, /*whole_subsequence=*/true);
}

}  // namespace base
