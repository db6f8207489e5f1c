#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/llms/providers/fuzz/piece_source.h"
#include "virir/internal/agents/llms/providers/ollama_stream.h"

// Reads arbitrary bytes as the body of a chat turn, the way the client does: lines from the
// bounded line reader applied in order; a finished reply becomes a cost.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  // Small reads and a small line bound, so that lines straddle reads and the bound is met.
  providers::ollamaLineReader lines(providers::fuzzing::PieceSource(body, 7),
                                    /*max_line=*/4096);
  std::size_t deltas = 0;
  const providers::DeltaCallback on_delta = [&deltas](const providers::StreamDelta&) { ++deltas; };
  providers::ollamaChatStream reply(on_delta, /*max_reply_bytes=*/1 << 16);
  for (;;) {
    const auto line = lines.Next();
    if (!line) return 0;
    if (!line->has_value()) break;
    if (!reply.Apply(**line)) return 0;
  }
  const auto cost = providers::ollamaCost(reply.input_tokens(), reply.output_tokens(), nullptr);
  if (cost.InputTokens < 0 || cost.OutputTokens < 0) __builtin_trap();
  return 0;
}
