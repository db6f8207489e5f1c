#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/entities/serializers/workflow.h"

// Reads arbitrary bytes as a workflow document; whatever reads must write again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const serializers::Serializer serializer;
  const auto workflow =
      serializer.FromJSON(std::string_view(reinterpret_cast<const char*>(data), size));
  if (workflow) {
    const auto json = serializer.ToJSON(workflow->get());
    if (json) {
      const auto again = serializer.FromJSON(*json);
      if (!again) __builtin_trap();
    }
  }
  return 0;
}
