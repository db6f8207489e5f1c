#pragma once

// A client of the Gemini API (not Vertex) bound to one key: streamed generate-content, cached
// contents and the paged model listing, over the vendors' HTTP transport with the key in the
// "x-goog-api-key" header. Holds only its key and base address; safe from any thread.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/gemini_chunks.h"

namespace providers {

// The longest one streamed exchange may take, sending and reading included.
inline constexpr std::chrono::seconds kGeminiStreamTimeout{600};
// The longest the creation of a cached content may take.
inline constexpr std::chrono::seconds kGeminiCacheTimeout{60};
// The most pages of the model listing walked.
inline constexpr int kGeminiMaxModelPages = 100;

class GeminiAPIClient {
 public:
  const std::string& api_key() const { return api_key_; }
  // GEMINI_BASE_URL (or the public API) + "/v1beta".
  const std::string& base_url() const { return base_url_; }

  // "models/<model>", the name escaped as one path segment ("models/" in front of it is
  // dropped first).
  static std::string ModelPath(std::string_view model);

  // Creates the cached content `request` describes and returns its name.
  base::Result<std::string> CreateCachedContent(const base::Context& ctx,
                                                const nlohmann::json& request) const;

  // Receives each chunk of a stream, or the stream's error; returns false to stop.
  using ChunkHandler = std::function<bool(const base::Result<GeminiChunk>&)>;
  // Streams generate-content of `model` for `request` within kGeminiStreamTimeout. Every chunk
  // goes to `on_item` in order; so does, as the last item, an error: the refused request (the
  // transport's error), a failed read ("Gemini stream failed: %w", or the context's cause) or
  // an event that is not a chunk (decodeGeminiChunk's error). The answer body is closed on
  // every way out.
  void StreamGenerateContent(const base::Context& ctx, std::string_view model,
                             const nlohmann::json& request, const ChunkHandler& on_item) const;

  // Walks every page of the model listing, each model to `on_item` in the listing's order;
  // a failure (a page that cannot be read, more than kGeminiMaxModelPages pages) goes to it as
  // the last item.
  using ModelHandler = std::function<bool(const base::Result<GeminiModel>&)>;
  void ListModels(const base::Context& ctx, const ModelHandler& on_item) const;

 private:
  friend base::Result<std::unique_ptr<GeminiAPIClient>> NewGeminiAPIClient(std::string_view key);
  GeminiAPIClient(std::string api_key, std::string base_url)
      : api_key_(std::move(api_key)), base_url_(std::move(base_url)) {}

  std::string api_key_;
  std::string base_url_;
};

// The client for `key`, trimmed. Fails with "Gemini API key is blank" when nothing is left and
// "Gemini API key holds a control character" when it could not travel in a header field.
base::Result<std::unique_ptr<GeminiAPIClient>> NewGeminiAPIClient(std::string_view key);

}  // namespace providers
