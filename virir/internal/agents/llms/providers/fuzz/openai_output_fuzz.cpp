#include <cstddef>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "virir/internal/agents/llms/providers/openai_citations.h"
#include "virir/internal/agents/llms/providers/openai_images.h"

// Reads arbitrary bytes as what an OpenAI answer brings back: the answer's text searched for
// links, a completed response searched for citations, and an output item replayed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static providers::openAIGeneratedImages* const images = new providers::openAIGeneratedImages();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  [[maybe_unused]] const auto links = providers::citationsFromResponseText(text);
  [[maybe_unused]] const auto url = providers::normalizedCitationURL(text);
  const nlohmann::json response = nlohmann::json::parse(text, nullptr, false);
  if (!response.is_discarded()) {
    [[maybe_unused]] const auto citations = providers::openAICitationsFromMap(response);
  }
  [[maybe_unused]] const auto item =
      images->materializeGeneratedImageResult(base::Context(), text, nullptr);
  return 0;
}
