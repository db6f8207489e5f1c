#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/agents/llms/providers/codex_turn.h"
#include "virir/internal/utils/codexappserver/message.h"

// Reads arbitrary bytes as the lines a Codex app server writes during a turn, the way the Codex
// back-end does: each line decoded as a message and, unless it is a request of the server,
// folded into one turn until the turn ends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view lines(reinterpret_cast<const char*>(data), size);
  std::size_t deltas = 0;
  providers::CodexTurnReader reader("thread-1", "turn-1",
                                    [&deltas](const providers::StreamDelta&) { ++deltas; });
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    const std::string_view line = lines.substr(0, end);
    lines = end == std::string_view::npos ? std::string_view() : lines.substr(end + 1);
    base::Result<codexappserver::Message> message = codexappserver::DecodeMessage(line);
    if (!message || message->IsRequest()) continue;
    if (reader.Apply(message->Method, message->Params)) break;
  }
  return 0;
}
