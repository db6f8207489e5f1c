#include "virir/internal/agents/llms/providers/gemini_images.h"

#include <fmt/format.h>

#include "base/text.h"
#include "media/v1/media_api.pb.h"
#include "virir/internal/networking/zeru/media_service.h"

namespace providers {

base::Result<std::vector<std::string>> uploadGeminiGeneratedImages(
    const base::Context& ctx, zeru::MediaService& media, const std::vector<GeminiImage>& images) {
  std::vector<std::string> media_ids;
  for (std::size_t i = 0; i < images.size(); ++i) {
    const GeminiImage& image = images[i];
    const std::string type = image.MIMEType.empty() ? "image/png" : image.MIMEType;
    const std::string filename =
        fmt::format("gemini-generated-image-{}{}", i + 1, geminiImageExtension(type));
    base::Result<std::string> id = media.UploadMediaWithPurpose(
        ctx, filename, type, zeru::ShareBytes(image.Data), media::v1::MEDIA_PURPOSE_SESSION_UPLOAD);
    if (!id) return base::Wrap(id, fmt::format("upload Gemini generated image {}", i + 1));
    media_ids.push_back(*std::move(id));
  }
  return media_ids;
}

std::string geminiImageExtension(std::string_view mime_type) {
  const std::string type = base::AsciiLower(mime_type);
  if (type == "image/gif") return ".gif";
  if (type == "image/jpg" || type == "image/jpeg") return ".jpg";
  if (type == "image/png") return ".png";
  if (type == "image/webp") return ".webp";
  return ".bin";
}

std::string geminiMediaIDResponse(const std::vector<std::string>& media_ids) {
  if (media_ids.size() == 1) return "media_id: " + media_ids.front();
  std::string text = "media_ids:";
  for (const std::string& id : media_ids) text += "\n- " + id;
  return std::string(base::TrimSpace(text));
}

}  // namespace providers
