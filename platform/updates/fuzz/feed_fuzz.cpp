// Parses arbitrary bytes as an update feed: never crashes, and every item it accepts keeps the
// format's promises (a build in range, an allowed address, a 64-byte signature).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/updates/feed.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  auto items = platform::updates::ParseFeed(input);
  if (!items) return 0;
  for (const auto& item : *items) {
    if (item.build < 1) std::abort();
    if (!item.information_only) {
      if (!platform::updates::IsAllowedAddress(item.url)) std::abort();
      if (item.signature.size() != 64 || item.sha256.size() != 64 || item.size == 0) std::abort();
    }
  }
  (void)platform::updates::SelectUpdate(
      *items, {.build = 1, .architecture = "x86_64", .system_version = "2.36"});
  return 0;
}
