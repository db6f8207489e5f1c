// Model replies read as an expected-output selection: arbitrary bytes, which the reader must
// answer with a selection or an error.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/selection_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  (void)agents::ReadSelection(reply);
  return 0;
}
