#pragma once

// Video attachments and the workstation's command-line tools. Videos reach models as contact
// sheets made with ffmpeg and ffprobe; this build does not make them yet: no tool is found, so
// no step offers VIDEO, and a video that arrives anyway is refused.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/content.h"

namespace zeru {
class MediaService;
}  // namespace zeru

namespace media {

// What PrepareVideoAttachments refuses a video with in this build.
inline constexpr std::string_view kVideoUnsupported =
    "video attachments are not supported in this build";

// A prepared video: where it lies, how long it is (seconds) and its contact sheet (PNG bytes).
struct VideoAttachment {
  std::string MediaID;
  std::string Filename;
  std::string Path;
  double Duration = 0;
  entities::Bytes Contact;
};

// The absolute path of a command-line tool on the workstation. This build looks for none and
// answers "not found" for every name.
std::optional<std::string> Executable(std::string_view name);

// The VIDEO attachments of `content`, prepared in `folder`. No video: an empty list; in this
// build any video fails with kVideoUnsupported.
base::Result<std::vector<VideoAttachment>> PrepareVideoAttachments(
    const base::Context& ctx, const entities::MultimodalContent* content,
    zeru::MediaService* service, const std::filesystem::path& folder);

// The prompt text describing prepared videos, ending with `instruction`. This build prepares
// none and gives "".
std::string VideoPromptContextWithInstruction(const std::vector<VideoAttachment>& videos,
                                              std::string_view instruction);

}  // namespace media
