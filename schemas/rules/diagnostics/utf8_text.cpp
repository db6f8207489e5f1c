#include "rules/diagnostics/utf8_text.h"

namespace rules::diagnostics {

std::string ToValidUtf8(std::string_view bytes) {
  constexpr std::string_view kReplacement = "\xef\xbf\xbd";
  std::string text;
  text.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      text.push_back(static_cast<char>(lead));
      ++i;
      continue;
    }
    std::size_t needed = 0;
    unsigned char low = 0x80, high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
      needed = 1;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      needed = 2;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      needed = 3;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      text.append(kReplacement);
      ++i;
      continue;
    }
    // Take continuation bytes while they fit; the first one has the lead's own range.
    std::size_t taken = 0;
    while (taken < needed && i + 1 + taken < bytes.size()) {
      const auto next = static_cast<unsigned char>(bytes[i + 1 + taken]);
      const unsigned char lo = taken == 0 ? low : 0x80;
      const unsigned char hi = taken == 0 ? high : 0xbf;
      if (next < lo || next > hi) break;
      ++taken;
    }
    if (taken == needed) {
      text.append(bytes.substr(i, needed + 1));
    } else {
      text.append(kReplacement);  // the lead and the continuation bytes that fitted
    }
    i += 1 + taken;
  }
  return text;
}

}  // namespace rules::diagnostics
