#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/llms/providers/fuzz/piece_source.h"
#include "virir/internal/agents/llms/providers/sse_reader.h"

// Reads arbitrary bytes as an event stream, handed over in pieces whose sizes the first byte
// chooses; the reader must end, and no event may outgrow its bound.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 17;
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  providers::providerSSEReader reader(providers::fuzzing::PieceSource(rest, piece));
  for (std::size_t events = 0;; ++events) {
    auto next = reader.Next();
    if (!next || !*next) break;
    if ((*next)->size() > providers::providerSSEReader::kMaxEventData) __builtin_trap();
    if (events > size) __builtin_trap();  // each event takes at least one byte
  }
  return 0;
}
