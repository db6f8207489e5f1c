// Reads arbitrary text as a ULID: never crashes, and whatever reads as one writes back as the
// same text in upper case and reads back as the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "schemas/rules/ids/ulid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto ulid = rules::ids::ParseUlid(text);
  if (!ulid) return 0;
  const std::string written = ulid->ToString();
  for (std::size_t i = 0; i < written.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (written[i] != c) std::abort();
  }
  auto again = rules::ids::ParseUlid(written);
  if (!again || *again != *ulid) std::abort();
  if (rules::ids::TimeOfUlid(text) != ulid->time()) std::abort();
  return 0;
}
