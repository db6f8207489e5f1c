#include "schemas/rules/live/ansi.h"

namespace rules::live {
namespace {

constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';

bool InRange(char c, int low, int high) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= low && byte <= high;
}

// The length of the escape sequence at `text[0]` (an ESC).
size_t SequenceLength(std::string_view text) {
  if (text.size() < 2) return text.size();
  const char kind = text[1];
  if (kind == '[') {  // CSI: parameters, intermediates, one final byte.
    size_t i = 2;
    while (i < text.size() && InRange(text[i], 0x30, 0x3F)) ++i;
    while (i < text.size() && InRange(text[i], 0x20, 0x2F)) ++i;
    if (i < text.size() && InRange(text[i], 0x40, 0x7E)) return i + 1;
    return i;  // Malformed: drop what belongs to it and keep the byte that broke it.
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    for (size_t i = 2; i < text.size(); ++i) {
      if (text[i] == kBel) return i + 1;
      if (text[i] == kEsc && i + 1 < text.size() && text[i + 1] == '\\') return i + 2;
    }
    return 2;  // Never ended: remove the introducer alone.
  }
  if (InRange(kind, 0x20, 0x2F)) {  // nF: intermediates, then a final byte.
    size_t i = 1;
    while (i < text.size() && InRange(text[i], 0x20, 0x2F)) ++i;
    if (i < text.size() && InRange(text[i], 0x30, 0x7E)) return i + 1;
    return i;
  }
  if (InRange(kind, 0x30, 0x7E)) return 2;  // Fp, Fe, Fs: one byte.
  return 1;                                 // ESC before anything else: drop the ESC.
}

}  // namespace

std::string StripAnsi(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] != kEsc) {
      out.push_back(text[i++]);
      continue;
    }
    i += SequenceLength(text.substr(i));
  }
  return out;
}

}  // namespace rules::live
