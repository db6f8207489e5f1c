#pragma once

// Images a Gemini image-generation model returns inline: uploaded to the user's media library,
// named in the reply by their media ids.

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/gemini_chunks.h"

namespace zeru {
class MediaService;
}

namespace providers {

// One upload per image, in order, as a session upload named "gemini-generated-image-<n><ext>"
// (n from 1) with the image's MIME type or "image/png". The first failure stops the uploads:
// "upload Gemini generated image %d: %w".
base::Result<std::vector<std::string>> uploadGeminiGeneratedImages(
    const base::Context& ctx, zeru::MediaService& media, const std::vector<GeminiImage>& images);

// ".gif", ".jpg" (image/jpg, image/jpeg), ".png", ".webp" by the lower-cased MIME type;
// ".bin" for anything else.
std::string geminiImageExtension(std::string_view mime_type);

// "media_id: <id>" for one id; otherwise "media_ids:" and a line "- <id>" per id, joined by
// line feeds, trimmed.
std::string geminiMediaIDResponse(const std::vector<std::string>& media_ids);

}  // namespace providers
