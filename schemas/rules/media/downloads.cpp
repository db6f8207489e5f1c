#include "schemas/rules/media/downloads.h"

#include <fmt/format.h>

#include "base/go_format.h"
#include "base/text.h"

namespace rules::media {

base::Result<::media::v1::DownloadTarget> CheckDownloadReply(
    const ::media::v1::GetMediaDownloadResponse& reply, std::string_view media_id) {
  if (!reply.has_download_target() || reply.download_target().download_url().empty()) {
    return base::Fail(fmt::format("GetMediaDownload({}): empty download target", media_id));
  }
  return reply.download_target();
}

base::Result<::media::v1::Media> CheckMediaReply(const ::media::v1::GetMediaResponse& reply,
                                                 std::string_view media_id) {
  if (!reply.has_media()) return base::Fail(fmt::format("GetMedia({}): empty media", media_id));
  return reply.media();
}

bool IsUsableVideoAttachment(const ::media::v1::Media& media) {
  if (!base::StartsWithIgnoringAsciiCase(media.mime_type(), "video/")) return false;
  return media.size_bytes() >= 1 && media.size_bytes() <= kMaxVideoAttachmentBytes;
}

namespace {

constexpr std::size_t kMaxFileNameBytes = 255;

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > kMaxFileNameBytes) {
    return false;
  }
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f || c == '/') return false;
  }
  return true;
}

bool IsPlainId(std::string_view id) {
  if (!IsPlainFileName(id)) return false;
  for (char c : id) {
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

base::Result<std::string> DownloadFileName(const ::media::v1::Media& media) {
  std::string_view name = media.filename();
  while (name.ends_with('/')) name.remove_suffix(1);
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos) {
    name.remove_prefix(slash + 1);
  }
  if (IsPlainFileName(name)) return std::string(name);
  if (IsPlainId(media.media_id())) return media.media_id();
  return base::Fail(
      fmt::format("media {} has no file name that can be saved", base::Quote(media.media_id())));
}

}  // namespace rules::media
