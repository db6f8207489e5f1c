#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/llms/providers/fuzz/piece_source.h"
#include "virir/internal/agents/llms/providers/gemini_cloudcode.h"
#include "virir/internal/agents/llms/providers/gemini_request.h"

// Reads arbitrary bytes as the body of a Cloud Code reply, the way the client does: every
// "data:" line handled in order, then the turn's cost from what was counted.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  // Small reads, so that lines straddle them.
  auto source = providers::fuzzing::PieceSource(body, 11);
  std::size_t deltas = 0;
  const providers::DeltaCallback on_delta = [&deltas](const providers::StreamDelta& delta) {
    if (delta.Text.empty()) __builtin_trap();
    ++deltas;
  };
  providers::GeminiStreamState state;
  (void)providers::readGeminiCloudCodeStream(source, state, "fuzz", on_delta);
  if (state.Chunks < state.EmptyChunks) __builtin_trap();
  const auto cost = providers::geminiTurnCost(state.PromptTokens, state.OutputTokens,
                                              state.CachedTokens, nullptr, {});
  (void)cost;
  return 0;
}
