#include <cstddef>
#include <cstdint>
#include <string_view>

#include "virir/internal/config/config.h"
#include "virir/internal/config/stdin_payload.h"

// Reads arbitrary bytes as a launch payload line; whatever decodes must also build a
// configuration whose provider list holds "ollama".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto payload = config::DecodeStdinPayload(line);
  if (payload) {
    config::Config config;
    config.OpenAIAPIKey = payload->APIKeys.OpenAI;
    config.OpenAIChatGPTOAuth = payload->OpenAIChatGPTOAuth;
    config.GeminiOAuth = payload->GeminiOAuth;
    if (!config.HasAPIKey("ollama")) __builtin_trap();
    if (config.HasAPIKey("openai") !=
        (!config.OpenAIAPIKey.empty() ||
         (config.OpenAIChatGPTOAuth && config.OpenAIChatGPTOAuth->IsConfigured()))) {
      __builtin_trap();
    }
  }
  return 0;
}
