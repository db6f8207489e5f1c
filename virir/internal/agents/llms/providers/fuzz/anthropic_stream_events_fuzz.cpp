#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/llms/providers/anthropic_stream.h"

// Reads arbitrary bytes as the events of a streamed reply, one event per line, the way the
// client applies them; a finished reply is turned into a response and a cost.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t deltas = 0;
  const providers::DeltaCallback on_delta = [&deltas](const providers::StreamDelta&) { ++deltas; };
  providers::anthropicStreamReader reader(on_delta);
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::string_view event = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    const auto done = reader.Apply(event);
    if (!done) return 0;
    if (*done) {
      const auto response = providers::anthropicLLMResponse(reader.response());
      const auto cost = providers::anthropicCost(reader.response().usage, nullptr);
      if (cost.InputTokens < 0 || cost.OutputTokens < 0) __builtin_trap();
      (void)response;
      return 0;
    }
  }
  return 0;
}
