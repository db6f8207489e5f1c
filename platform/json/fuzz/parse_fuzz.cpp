// Parses arbitrary bytes as a stored value: never crashes, never throws, and a document it
// accepts reads its members without failing hard and writes back as text that parses again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json/coder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto value = platform::json::Parse(input);
  if (!value) return 0;
  for (const char* name : {"id", "expirationDate", "key", "count"}) {
    (void)platform::json::OptionalString(*value, name);
    (void)platform::json::OptionalDate(*value, name);
    (void)platform::json::OptionalBytes(*value, name);
    (void)platform::json::RequiredUInt32(*value, name);
    (void)platform::json::RequiredInt64(*value, name);
  }
  auto text = platform::json::Dump(*value);
  if (!text) std::abort();  // parsed text is valid UTF-8, so it always writes back
  auto again = platform::json::Parse(*text);
  if (!again || *again != *value) std::abort();
  return 0;
}
