#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/llms/providers/chat_completions_stream.h"
#include "virir/internal/agents/llms/providers/deepseek.h"
#include "virir/internal/agents/llms/providers/fireworks.h"
#include "virir/internal/agents/llms/providers/fuzz/piece_source.h"

// Reads arbitrary bytes as a streamed chat answer, handed over in pieces whose sizes the first
// byte chooses, with the framing and line bound the second byte chooses, and decodes every
// chunk as both vendors' chunk records; the reader must end, and no chunk may outgrow its line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = 1 + data[0] % 17;
  const bool strict = (data[1] & 1) != 0;
  const std::size_t max_line = 1 + (data[1] >> 1) * 8;
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  providers::chatCompletionsStream stream(
      providers::fuzzing::PieceSource(rest, piece),
      strict ? providers::chatStreamFraming::kStrict : providers::chatStreamFraming::kTrimmed, 16,
      max_line);
  for (std::size_t chunks = 0;; ++chunks) {
    auto next = stream.NextChunk();
    if (!next || !*next) break;
    if ((*next)->size() > max_line) __builtin_trap();
    if (chunks > size) __builtin_trap();  // each chunk takes at least one byte
    providers::DeepSeekStreamChunk deepseek;
    (void)entities::json::Unmarshal(**next, deepseek);
    providers::FireworksStreamChunk fireworks;
    (void)entities::json::Unmarshal(**next, fireworks);
  }
  return 0;
}
