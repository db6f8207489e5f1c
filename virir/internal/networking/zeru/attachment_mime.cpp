#include "virir/internal/networking/zeru/attachment_mime.h"

#include "platform/mime/sniff.h"
#include "platform/mime/types.h"

namespace zeru {

std::string AttachmentMimeType(std::string_view given, std::string_view second,
                               std::string_view bytes) {
  if (!given.empty()) return std::string(given);
  if (!second.empty()) return std::string(second);
  const std::string_view sniffed = platform::mime::SniffContentType(bytes);
  return std::string(sniffed.substr(0, sniffed.find(';')));
}

std::string mediaFilename(const common::v1::AttachmentPart& attachment, std::string_view mimeType) {
  if (!attachment.filename().empty()) return attachment.filename();
  std::string name = "session-media";
  if (mimeType.empty()) return name;
  const auto extensions = platform::mime::ExtensionsByType(mimeType);
  if (!extensions.empty()) name += extensions.front();
  return name;
}

}  // namespace zeru
