#include "virir/internal/agents/transcript/session_media.h"

#include <fmt/format.h>

#include "base/utf8.h"
#include "platform/mime/types.h"
#include "virir/internal/networking/zeru/attachment_mime.h"

namespace transcript {

std::string SafeMediaFilename(std::string_view filename, std::string_view mime_type) {
  std::size_t slash = filename.find_last_of("/\\");
  if (slash != std::string_view::npos) filename.remove_prefix(slash + 1);
  std::string name;
  name.reserve(filename.size());
  for (char c : filename) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) continue;
    name += c;
  }
  name = base::ReplaceInvalidUtf8Bytes(name);
  name.resize(base::BoundaryAtOrBefore(name, kMaxMediaFilenameBytes));
  if (name.empty() || name == "." || name == "..") {
    name = "session-media";
    std::vector<std::string> extensions = platform::mime::ExtensionsByType(mime_type);
    if (!extensions.empty()) name += extensions.front();
  }
  return name;
}

entities::Ref<entities::MultimodalContent> StoreInlineAttachments(
    const base::Context& ctx, const entities::Ref<entities::MultimodalContent>& content,
    const MediaStoreFunc& store, const std::function<void(std::string_view)>& log) {
  if (content == nullptr) return content;
  auto result = std::make_shared<entities::MultimodalContent>();
  result->Parts.reserve(content->Parts.size());
  for (const auto& part : content->Parts) {
    const entities::AttachmentPart* attachment = part ? part->Attachment.get() : nullptr;
    if (attachment == nullptr || attachment->InlineData == nullptr ||
        attachment->InlineData->Data.empty()) {
      result->Parts.push_back(part);
      continue;
    }
    const entities::Bytes& data = attachment->InlineData->Data;
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    std::string mime_type =
        zeru::AttachmentMimeType(attachment->InlineData->MimeType, attachment->MimeType, bytes);
    std::string filename = SafeMediaFilename(attachment->Filename, mime_type);
    base::Result<std::string> media_id = store(ctx, filename, mime_type, bytes);
    if (!media_id) {
      log(fmt::format("[media] keeping a {} of {} bytes inline: {}", mime_type, data.size(),
                      media_id.error().message()));
      result->Parts.push_back(part);
      continue;
    }
    auto stored = std::make_shared<entities::AttachmentPart>(*attachment);
    stored->InlineData = nullptr;
    stored->MediaID = *media_id;
    stored->MimeType = mime_type;
    stored->SizeBytes = static_cast<std::int64_t>(data.size());
    auto replaced = std::make_shared<entities::ContentPart>();
    replaced->Text = part->Text;
    replaced->Attachment = std::move(stored);
    result->Parts.push_back(std::move(replaced));
  }
  return result;
}

}  // namespace transcript
