#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/v1/artifact_types.pb.h"

// The image artifact a coding thread makes of the images a tool produced.
namespace rules::artifacts {

inline constexpr std::string_view kDefaultImageTitle = "Generated image";

struct ToolImage {
  std::string media_id;  // the stored image; an image without one is not written
  std::string mime_type;
  uint32_t width = 0;   // 0 when unknown
  uint32_t height = 0;  // 0 when unknown
  std::string alt;
};

// One image artifact with the images in the tool's order, titled by the tool or "Generated
// image" and captioned by the tool; nothing when no image has a media id.
std::optional<common::v1::Artifact> ImageArtifactOf(std::span<const ToolImage> images,
                                                    std::string_view tool_title,
                                                    std::string_view caption);

}  // namespace rules::artifacts
