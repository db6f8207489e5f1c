#pragma once

// The OpenRouter chat-completion request of one conversation: the system message, the step's
// user and model turns, and the prompt with its images and PDFs as content parts.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace media {
class Resolver;
}

namespace providers {

// {"role": "user", "content": the text} without model attachments (images and PDFs);
// otherwise the content is [{"type": "text", ...}, then per attachment that gives an address
// (attachmentToOpenAIURL): a PDF as {"type": "file", "file": {"filename", "file_data"}}, an
// image as {"type": "image_url", "image_url": {"url"}}].
nlohmann::ordered_json openRouterUserMessage(const base::Context& ctx, const std::string& text,
                                             const entities::MultimodalContent* content,
                                             media::Resolver* resolver);

struct openRouterRequestInput {
  std::string system_text;  // empty: no system message
  const std::vector<entities::ChatMessage>* history = nullptr;
  const entities::LLMPrompt* prompt = nullptr;
  const entities::OpenRouterModelMetadata* metadata = nullptr;
};

// The request: "model", "messages", "stream" true, "temperature" and "top_p" when not 0 (the
// 32-bit settings widened to doubles), and "reasoning" {"effort"} when an effort is set. Fails
// with "unsupported value: %v" for a temperature or top-p that is not a finite number.
base::Result<nlohmann::ordered_json> buildOpenRouterRequest(const base::Context& ctx,
                                                            const openRouterRequestInput& input,
                                                            media::Resolver* resolver);

}  // namespace providers
