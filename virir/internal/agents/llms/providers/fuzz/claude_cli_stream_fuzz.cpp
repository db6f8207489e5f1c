#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/llms/providers/claude_cli_cost.h"
#include "virir/internal/agents/llms/providers/claude_cli_stream.h"

// Reads arbitrary bytes as Claude Code's output during one turn, the way the provider does: one
// line at a time into the turn's reader until the turn ends; a result becomes a cost.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view output(reinterpret_cast<const char*>(data), size);
  std::size_t deltas = 0;
  const providers::DeltaCallback on_delta = [&deltas](const providers::StreamDelta&) { ++deltas; };
  providers::claudeCLITurnReader reader("11111111-2222-4333-8444-555555555555", on_delta);
  while (!output.empty()) {
    const std::size_t end = output.find('\n');
    const std::string_view line = output.substr(0, end);
    output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
    const auto read = reader.Read(line);
    if (!read) return 0;
    if (*read) {
      const providers::claudeCLIUsage& usage = (*read)->usage;
      const auto cost = providers::claudeCLICost(
          nullptr, usage.input_tokens, usage.output_tokens, usage.cache_read_input_tokens,
          usage.cache_creation_input_tokens, usage.ephemeral_1h_input_tokens, usage.thinking_tokens,
          (*read)->total_cost_usd);
      if (cost.InputTokens < 0 || cost.OutputTokens < 0) __builtin_trap();
      return 0;
    }
  }
  return 0;
}
