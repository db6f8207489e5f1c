#pragma once

// The OpenAI Responses request of one conversation: the developer message, the step's history
// (the model's own earlier output items replayed where they were made by the same model), the
// prompt with its images and PDFs, and the reasoning, verbosity, include and tool keys.

#include <functional>
#include <string>
#include <string_view>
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

// An attachment as an address OpenAI takes: inline data (at least one byte) as a base64 data
// URL, a URL unchanged, stored media resolved through `resolver` into a data URL; empty (the
// attachment is left out) when none of these gives one, which is logged for stored media.
std::string attachmentToOpenAIURL(const base::Context& ctx,
                                  const entities::AttachmentPart& attachment,
                                  media::Resolver* resolver);

// {"type": "message", "role": "user", "content": the text, or [input_text, one input_file or
// input_image per model attachment that gives a URL]}.
nlohmann::json chatMessageToOpenAIInputItem(const base::Context& ctx,
                                            const entities::ChatMessage& message,
                                            media::Resolver* resolver);
nlohmann::json promptToOpenAIInputItem(const base::Context& ctx, const entities::LLMPrompt& prompt,
                                       media::Resolver* resolver);

// A kept output item made ready to send again (generated images back to image data).
using MaterializeOutputItemFunc = std::function<base::Result<std::string>(std::string_view item)>;

struct openAIRequestInput {
  std::string system_text;  // empty: no developer message
  const std::vector<entities::ChatMessage>* history = nullptr;
  const entities::LLMPrompt* prompt = nullptr;
  const entities::OpenAIModelMetadata* metadata = nullptr;
};

// The request object (keys in sorted order when encoded). Fails with "materialize OpenAI
// response output item: %w" and with the image options' errors.
base::Result<nlohmann::json> buildOpenAIRequest(const base::Context& ctx,
                                                const openAIRequestInput& input,
                                                media::Resolver* resolver,
                                                const MaterializeOutputItemFunc& materialize);

}  // namespace providers
