// Sniffs arbitrary bytes: never crashes, always answers one of the types it documents, and
// never looks past the first 512 bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/mime/sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string_view type = platform::mime::SniffContentType(input);
  if (type.empty() || type.find('/') == std::string_view::npos) std::abort();
  if (size > platform::mime::kSniffLength) {
    std::string changed(input);
    for (std::size_t i = platform::mime::kSniffLength; i < changed.size(); ++i) changed[i] ^= 0x5A;
    if (platform::mime::SniffContentType(changed) != type) std::abort();
  }
  return 0;
}
