#include "schemas/rules/llm/citations.h"

#include <algorithm>

#include "base/text.h"

namespace rules::llm {
namespace {

bool IsSchemeChar(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The length of the scheme at the start of `url` (without its colon), or 0 when there is none.
size_t SchemeLength(std::string_view url) {
  for (size_t i = 0; i < url.size(); ++i) {
    if (url[i] == ':') return i;
    if (!IsSchemeChar(url[i], i == 0)) return 0;
  }
  return 0;
}

}  // namespace

std::string CitationKey(std::string_view url) {
  std::string key(url.substr(0, url.find('#')));
  const size_t scheme = SchemeLength(key);
  if (scheme == 0) return key;
  for (size_t i = 0; i < scheme; ++i) key[i] = base::AsciiLower(key[i]);
  const size_t authority = scheme + 1;
  if (key.compare(authority, 2, "//") != 0) return key;
  const size_t host_end = std::min(key.find_first_of("/?", authority + 2), key.size());
  // The host follows the user information, which ends at the last "@" of the authority.
  const size_t at = key.rfind('@', host_end == 0 ? 0 : host_end - 1);
  const size_t host_begin = at != std::string::npos && at >= authority + 2 ? at + 1 : authority + 2;
  for (size_t i = host_begin; i < host_end; ++i) key[i] = base::AsciiLower(key[i]);
  return key;
}

}  // namespace rules::llm
