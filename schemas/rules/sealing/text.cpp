#include "rules/sealing/text.h"

#include <cstdint>
#include <vector>

namespace rules::sealing {
namespace {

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

constexpr char32_t kInvalid = 0xFFFFFFFF;

// Decodes the character at `text[i]`; gives kInvalid and length 1 for a byte that does not
// start a valid UTF-8 sequence.
char32_t Decode(std::string_view text, std::size_t i, std::size_t* length) {
  const auto lead = static_cast<unsigned char>(text[i]);
  *length = 1;
  if (lead < 0x80) return lead;
  std::size_t n = 0;
  char32_t c = 0;
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    n = 2, c = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, c = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4, c = lead & 0x07, smallest = 0x10000;
  } else {
    return kInvalid;
  }
  if (i + n > text.size()) return kInvalid;
  for (std::size_t k = 1; k < n; ++k) {
    const auto next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return kInvalid;
    c = (c << 6) | (next & 0x3F);
  }
  if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kInvalid;
  *length = n;
  return c;
}

}  // namespace

std::string_view TrimSpace(std::string_view text) {
  std::size_t begin = text.size();
  std::size_t end = 0;
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    if (IsSpace(Decode(text, i, &length))) continue;
    if (begin == text.size()) begin = i;
    end = i + length;
  }
  return begin == text.size() ? std::string_view() : text.substr(begin, end - begin);
}

bool IsBlank(std::string_view text) { return TrimSpace(text).empty(); }

std::string_view LastCharacters(std::string_view text, std::size_t count) {
  if (count == 0) return {};
  // Where each of the last `count` characters starts, in a ring.
  std::vector<std::size_t> starts(count);
  std::size_t seen = 0;
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    Decode(text, i, &length);
    starts[seen++ % count] = i;
  }
  if (seen <= count) return text;
  return text.substr(starts[seen % count]);
}

}  // namespace rules::sealing
