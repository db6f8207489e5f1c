#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/utils/api/fireworks_client.h"

// Reads arbitrary bytes as one page of the Fireworks model catalogue.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto page = api::DecodeFireworksModelsResponse(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (page) {
    for (const api::FireworksModel& model : page->Models) {
      for (const auto& [key, value] : model.DefaultSampling) (void)value.dump();
    }
  }
  return 0;
}
