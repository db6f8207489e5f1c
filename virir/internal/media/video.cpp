#include "virir/internal/media/video.h"

namespace media {

std::optional<std::string> Executable(std::string_view) { return std::nullopt; }

base::Result<std::vector<VideoAttachment>> PrepareVideoAttachments(
    const base::Context&, const entities::MultimodalContent* content, zeru::MediaService*,
    const std::filesystem::path&) {
  if (entities::MultimodalContent::AttachmentsOfKind(content, entities::ContentKind::kVideo)
          .empty()) {
    return std::vector<VideoAttachment>{};
  }
  return base::Fail(std::string(kVideoUnsupported));
}

std::string VideoPromptContextWithInstruction(const std::vector<VideoAttachment>&,
                                              std::string_view) {
  return {};
}

}  // namespace media
