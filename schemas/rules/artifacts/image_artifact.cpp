#include "schemas/rules/artifacts/image_artifact.h"

namespace rules::artifacts {

std::optional<common::v1::Artifact> ImageArtifactOf(std::span<const ToolImage> images,
                                                    std::string_view tool_title,
                                                    std::string_view caption) {
  common::v1::Artifact artifact;
  common::v1::ImageArtifact* body = artifact.mutable_image();
  for (const ToolImage& image : images) {
    if (image.media_id.empty()) continue;
    common::v1::ImageArtifactItem* item = body->add_images();
    item->set_media_id(image.media_id);
    item->set_mime_type(image.mime_type);
    item->set_width(image.width);
    item->set_height(image.height);
    item->set_alt(image.alt);
  }
  if (body->images().empty()) return std::nullopt;
  body->set_caption(std::string(caption));
  artifact.set_title(std::string(tool_title.empty() ? kDefaultImageTitle : tool_title));
  return artifact;
}

}  // namespace rules::artifacts
