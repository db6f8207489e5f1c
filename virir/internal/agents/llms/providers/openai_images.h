#pragma once

// Images the OpenAI model generates: uploaded as media of the session, kept in a private
// temporary file the session removes at its end, and replaced in the response's output items by
// a media reference ("direri-media://<id>") so that the items can be kept with the step's
// messages; on a later turn the reference becomes image data again.

#include <cstddef>
#include <filesystem>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/llms/providers/openai.h"
#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/content.h"

namespace media {
class Resolver;
}
namespace zeru {
class MediaService;
}

namespace providers {

// "direri-media://": the prefix of a stored image's reference.
inline constexpr std::string_view kOpenAIMediaReferencePrefix = "direri-media://";

// The most bytes of a generated image read back from its temporary file.
inline constexpr std::size_t kMaxOpenAIGeneratedImageFile = std::size_t{64} << 20;

struct openAIStoredImages {
  // The output items to keep, in order: image data replaced by media references.
  std::vector<std::string> items;
  // The stored images in order; absent when none was stored.
  entities::Ref<entities::MultimodalContent> content;
};

// The generated-image table of one provider object (media id to local file); entries are never
// removed, the files belong to the session's temporary paths. Safe from any thread.
class openAIGeneratedImages {
 public:
  // `folder` holds the temporary files; empty: the private per-user folder.
  explicit openAIGeneratedImages(std::filesystem::path folder = {});

  // Uploads each image of the "image_generation_call" items (named
  // "openai-generated-image-<n><ext>", n counted from 1 in this response), writes it to a new
  // file "zeru-openai-generated-<random><ext>" registered with `register_temporary_path`, and
  // replaces its data with the media reference. `output_format` ("jpeg", "webp", else png)
  // chooses the type and extension. Errors: "decode OpenAI response output item: %w", "OpenAI
  // image generation failed" (a failed call without a result), "decode OpenAI generated image:
  // %w", "OpenAI generated image output but media service is not configured", "upload OpenAI
  // generated image %d: %w", "create OpenAI generated image temp file: %w", "write OpenAI
  // generated image temp file: %w", "temporary path registration is not configured",
  // "register OpenAI generated image temp file: %w", "sanitize OpenAI image generation output:
  // %w".
  base::Result<openAIStoredImages> storeGeneratedImages(
      const base::Context& ctx, const std::vector<std::string>& items, zeru::MediaService* media,
      const RegisterTemporaryPathFunc& register_temporary_path, std::string_view output_format);

  // The item to send for a kept output item: an "image_generation_call" whose result is a media
  // reference becomes {"id", "type", "status" ("completed" when empty), "result": base64 of the
  // image}, read from the local file or, when that is gone, through `resolver`; any other item
  // unchanged. Errors: "invalid OpenAI response output item", "OpenAI image generation output
  // has empty media ID", "cannot resolve OpenAI generated image %s", "resolve OpenAI generated
  // image %s: %w", "OpenAI image generation output has empty call ID".
  base::Result<std::string> materializeGeneratedImageResult(const base::Context& ctx,
                                                            std::string_view item,
                                                            media::Resolver* resolver);

  // The local file of a stored image; empty when not known.
  std::filesystem::path PathOf(std::string_view media_id) const;

 private:
  const std::filesystem::path folder_;
  mutable std::shared_mutex mu_;  // generatedImageMu
  std::map<std::string, std::filesystem::path, std::less<>> paths_;
};

}  // namespace providers
