// Reads arbitrary bytes as a stream of OpenAI Responses events (the bytes cut into event texts at
// line feeds): the reader never crashes, ends with a result or an error, and an error after any
// streamed text or reasoning carries the after-output kind. The completed response's helpers run
// over whatever it returned, and the continuation rules over the texts read as requests.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "virir/internal/agents/llms/providers/openai_responses.h"
#include "virir/internal/agents/llms/providers/openai_websocket.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> events;
  for (std::size_t start = 0; start <= bytes.size();) {
    const std::size_t end = bytes.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? bytes.size() : end;
    events.emplace_back(bytes.substr(start, stop - start));
    start = stop + 1;
  }

  std::size_t index = 0;
  bool streamed = false;
  auto result = providers::readOpenAIResponseEvents(
      base::Context(),
      [&]() -> base::Result<std::optional<std::string>> {
        if (index >= events.size()) return std::optional<std::string>();
        return std::optional<std::string>(events[index++]);
      },
      [&](const providers::StreamDelta& delta) {
        if (delta.Type == providers::StreamDeltaType::HostedTool && delta.HostedTool == nullptr) {
          std::abort();
        }
        if (delta.Type != providers::StreamDeltaType::HostedTool && !delta.Text.empty()) {
          streamed = true;
        }
      });
  if (!result) {
    if (streamed && !result.error().Is(providers::kOpenAIOutputStarted)) std::abort();
  } else {
    (void)providers::openAIOutputItemsFromMap(result->completedResponse);
    (void)providers::openAIMapOutputText(result->completedResponse, true);
    (void)providers::openAIMapOutputText(result->completedResponse, false);
  }

  for (const std::string& text : events) {
    auto value = providers::decodeOpenAIEventJSON(text);
    if (!value) continue;
    (void)providers::openAITextFromValue(*value);
    (void)providers::openAIMapNumber(*value);
    const auto continuation = providers::newOpenAIWebSocketContinuation(*value, *value);
    const auto sent = providers::continuedOpenAIRequest(continuation, *value);
    if (sent.shortened && !sent.request.contains("previous_response_id")) std::abort();
  }
  return 0;
}
