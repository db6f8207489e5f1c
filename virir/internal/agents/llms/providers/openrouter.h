#pragma once

// The OpenRouter client for the user's key: streamed chat completions with text, reasoning,
// images and PDFs, priced at the catalogue model's prices.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"
#include "virir/internal/entities/conversation.h"

namespace media {
class Resolver;
}
namespace zeru {
class DocumentsService;
}

namespace providers {

// The longest silence of a request: from sending it to the first bytes of the answer, and
// between two pieces of the stream (keep-alive comments count).
inline constexpr std::chrono::seconds kOpenRouterIdleLimit{120};

// "OpenRouter stopped answering: nothing received for %v".
inline constexpr base::ErrorKind kOpenRouterIdleTimeout{"OpenRouter stopped answering"};

// Holds only its key and base address, so it may serve several requests at the same time.
class OpenRouterProvider {
 public:
  // The key as the launch configuration gave it (already trimmed there); the base address is
  // OPENROUTER_BASE_URL (or the public API).
  explicit OpenRouterProvider(std::string api_key);

  // Sends the system prompt, the user and model turns of `messages` and the prompt (images and
  // PDFs as content parts; media ids through `resolver`, which may be null: they are then
  // skipped) as one streamed chat completion, relays text and reasoning through `on_delta` (may
  // be empty), and on success sets the conversation's Response and Cost. On failure both stay
  // as they were. The system prompt is the prompt's own text, else its document through
  // `documents` (may be null; a failed fetch is logged and the request goes on without one).
  // Errors: "OpenRouter model metadata is required", "OpenRouter conversation has no prompt",
  // "OpenRouter chat completion failed: %w" (the transport's "provider request failed (HTTP
  // %d): %s" among them), "OpenRouter returned a non-streaming response", "OpenRouter error %s:
  // %s" (code, message), "OpenRouter stream failed: %w" (kOpenRouterIdleTimeout after
  // kOpenRouterIdleLimit of silence), the caller's context's cause.
  base::Result<void> HandleOpenRouterRequest(const base::Context& ctx,
                                             const std::vector<entities::ChatMessage>& messages,
                                             entities::LLMConversation& conversation,
                                             zeru::DocumentsService* documents,
                                             const DeltaCallback& on_delta,
                                             media::Resolver* resolver);

  const std::string& api_key() const { return api_key_; }
  const std::string& base_url() const { return base_url_; }

 private:
  std::string api_key_;
  std::string base_url_;
};

std::unique_ptr<OpenRouterProvider> NewOpenRouterProvider(std::string_view key);

}  // namespace providers
