#include <cstddef>
#include <cstdint>
#include <string_view>

#include "schemas/rules/routines/routine_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view json(reinterpret_cast<const char*>(data), size);
  auto routines = rules::routines::ParseRoutinesJson(json);
  if (routines) {
    for (const auto& routine : *routines) (void)rules::routines::ValidateRoutine(routine);
    (void)rules::routines::ValidateRoutines(*routines);
  }
  return 0;
}
