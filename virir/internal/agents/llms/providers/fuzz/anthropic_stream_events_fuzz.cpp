#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/llms/providers/anthropic_stream.h"
#include "virir/internal/agents/llms/providers/fuzz/piece_source.h"
#include "virir/internal/agents/llms/providers/sse_reader.h"

// Reads arbitrary bytes as the body of a streamed reply, the way the client does: events from
// the server-sent-event reader applied in order; a finished reply becomes a response and a cost.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  // Small reads, so that events and lines straddle them.
  providers::providerSSEReader events(providers::fuzzing::PieceSource(body, 7));
  std::size_t deltas = 0;
  const providers::DeltaCallback on_delta = [&deltas](const providers::StreamDelta&) { ++deltas; };
  providers::anthropicStreamReader reader(on_delta);
  for (;;) {
    const auto event = events.Next();
    if (!event || !event->has_value()) return 0;
    const auto done = reader.Apply(**event);
    if (!done) return 0;
    if (*done) {
      const auto response = providers::anthropicLLMResponse(reader.response());
      const auto cost = providers::anthropicCost(reader.response().usage, nullptr);
      if (cost.InputTokens < 0 || cost.OutputTokens < 0) __builtin_trap();
      (void)response;
      return 0;
    }
  }
}
