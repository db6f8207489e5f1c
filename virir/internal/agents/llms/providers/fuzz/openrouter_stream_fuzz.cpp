#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/llms/providers/costs.h"
#include "virir/internal/agents/llms/providers/fuzz/piece_source.h"
#include "virir/internal/agents/llms/providers/openrouter_stream.h"
#include "virir/internal/agents/llms/providers/sse_reader.h"

// Reads arbitrary bytes as the body of a streamed chat completion, the way the client does:
// events from the server-sent-event reader applied in order until the end marker; the counts
// become a cost.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  providers::providerSSEReader events(providers::fuzzing::PieceSource(body, 7));
  std::size_t deltas = 0;
  const providers::DeltaCallback on_delta = [&deltas](const providers::StreamDelta&) { ++deltas; };
  providers::openRouterStreamReader reply(on_delta, /*max_reply_bytes=*/1 << 16);
  for (;;) {
    const auto event = events.Next();
    if (!event) return 0;
    if (!event->has_value()) break;
    const auto done = reply.Apply(**event);
    if (!done) return 0;
    if (*done) break;
  }
  const auto cost =
      providers::inputOutputCost(reply.prompt_tokens(), reply.completion_tokens(), nullptr, "m");
  if (cost.InputTokens < 0 || cost.OutputTokens < 0) __builtin_trap();
  return 0;
}
