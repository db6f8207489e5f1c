#include "schemas/rules/media/uploads.h"

#include <fmt/format.h>

#include "schemas/rules/media/sha256_hex.h"

namespace rules::media {

::media::v1::MediaPurpose SessionMediaPurpose(std::string_view history_id) {
  return history_id.empty() ? ::media::v1::MEDIA_PURPOSE_SESSION_UPLOAD
                            : ::media::v1::MEDIA_PURPOSE_SESSION_ARTIFACT;
}

base::Result<::media::v1::CreateMediaUploadRequest> AgentUploadRequest(
    std::string_view filename, std::string_view mime_type, std::string_view bytes,
    ::media::v1::MediaPurpose purpose, std::string_view history_id) {
  if (bytes.empty()) return base::Fail("cannot upload empty media");
  ::media::v1::CreateMediaUploadRequest request;
  request.set_filename(std::string(filename.empty() ? kDefaultUploadFilename : filename));
  request.set_mime_type(std::string(mime_type.empty() ? kDefaultMimeType : mime_type));
  request.set_size_bytes(static_cast<std::int64_t>(bytes.size()));
  request.set_checksum_sha256(Sha256Hex(bytes));
  request.set_purpose(purpose);
  request.set_history_id(std::string(history_id));
  return request;
}

namespace {

base::Result<CreatedUpload> Check(bool has_media, const ::media::v1::Media& media, bool has_target,
                                  const ::media::v1::UploadTarget& target,
                                  std::string_view filename, std::string_view what) {
  if (!has_media || media.media_id().empty()) {
    return base::Fail(kFailedCreation,
                      fmt::format("CreateMediaUpload({}): empty {}media_id", filename, what));
  }
  if (!has_target || target.upload_url().empty()) {
    return base::Fail(kFailedCreation,
                      fmt::format("CreateMediaUpload({}): empty {}upload target", filename, what));
  }
  return CreatedUpload{media, target};
}

}  // namespace

base::Result<CreatedUpload> CheckCreatedUpload(const ::media::v1::CreateMediaUploadResponse& reply,
                                               std::string_view filename_sent) {
  return Check(reply.has_media(), reply.media(), reply.has_upload_target(), reply.upload_target(),
               filename_sent, "");
}

base::Result<std::optional<CreatedUpload>> CheckCreatedThumbnail(
    const ::media::v1::CreateMediaUploadRequest& request,
    const ::media::v1::CreateMediaUploadResponse& reply) {
  if (!request.has_thumbnail()) return std::optional<CreatedUpload>();
  auto created = Check(reply.has_thumbnail_media(), reply.thumbnail_media(),
                       reply.has_thumbnail_upload_target(), reply.thumbnail_upload_target(),
                       request.thumbnail().filename(), "thumbnail ");
  if (!created) return std::unexpected(created.error());
  return std::optional<CreatedUpload>(std::move(*created));
}

std::chrono::system_clock::time_point UploadTargetExpiry(
    std::chrono::system_clock::time_point asked_at) {
  return asked_at + kUploadTargetLifetime;
}

}  // namespace rules::media
