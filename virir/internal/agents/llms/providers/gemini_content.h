#pragma once

// Step messages, prompts and attachments as Gemini contents, the JSON form of contents in a
// request, a chunk of the Gemini API stream read from its JSON, and one-line summaries of
// contents for logs. Shared by the Gemini API route and the Cloud Code route.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/gemini_chunks.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/conversation.h"

namespace media {
class Resolver;
}

namespace providers {

// The part of one attachment: its inline bytes, its URL as a file reference, or the bytes of
// its media id through `resolver` (may be null). None for an absent attachment and for one
// that cannot be resolved (logged). The MIME type is "application/pdf" for a PDF, else the
// first non-empty of the sources, else "image/png".
std::optional<GeminiPart> attachmentToGeminiPart(const base::Context& ctx,
                                                 const entities::AttachmentPart* attachment,
                                                 media::Resolver* resolver);

// One content of `role` ("user" when empty) from a step message: its text, then one part per
// image or PDF; a "model" content leaves out attachments with inline bytes (the model's own
// images). None when no part is left (logged).
std::optional<GeminiContent> chatMessageToGeminiContent(const base::Context& ctx,
                                                        std::string_view role,
                                                        media::Resolver* resolver,
                                                        const entities::ChatMessage& message);

// The step messages in order: "user" stays "user", "virir" becomes "model", other roles and
// empty messages are dropped.
std::vector<GeminiContent> convertMessagesToGemini(
    const base::Context& ctx, const std::vector<entities::ChatMessage>& messages,
    media::Resolver* resolver);

// The parts of the new turn: the prompt's text (always, even empty), then one part per image
// or PDF of its multimodal content that gives one.
std::vector<GeminiPart> geminiPromptParts(const base::Context& ctx,
                                          const entities::LLMPrompt& prompt,
                                          media::Resolver* resolver);

// The published JSON forms: {"text", "thought"}, {"inlineData": {"mimeType", "data" in
// standard base64}} or {"fileData": {"mimeType", "fileUri"}}, empty members left out; a
// content is {"role", "parts"}.
nlohmann::json geminiPartJSON(const GeminiPart& part);
nlohmann::json geminiContentJSON(const GeminiContent& content);
nlohmann::json geminiContentsJSON(const std::vector<GeminiContent>& contents);

// One text part of `role`.
GeminiContent geminiTextContent(std::string_view role, std::string text);

// The deepest JSON nesting a chunk of either stream may have.
inline constexpr int kGeminiMaxChunkDepth = 128;

// A chunk of the Gemini API stream from the JSON of one event. Fails with "Gemini stream
// error (%s %d): %s" (status, code, message) when the API sent an error in its place, and with
// "decode Gemini stream chunk: %s" when the event is not a chunk (not JSON, nested deeper than
// kGeminiMaxChunkDepth, bad base64). Members of an unexpected type count as absent.
base::Result<GeminiChunk> decodeGeminiChunk(std::string_view data);

// "[]", or "[" + "%d:%s{%s}" (index, role, part summary) per content joined by a space + "]".
std::string geminiContentsDebugSummary(const std::vector<GeminiContent>& contents);
// "parts=0", or per part the first of "%d:text(len=%d)", "%d:inline_data(mime=%q bytes=%d)",
// "%d:file_data(mime=%q uri_set=%t)", "%d:empty", or "%d:nil" for a null entry, joined by ",".
std::string geminiPartPtrsDebugSummary(std::span<const GeminiPart* const> parts);
// The part summary of `parts` in "[" and "]".
std::string geminiPartsDebugSummary(const std::vector<GeminiPart>& parts);

}  // namespace providers
