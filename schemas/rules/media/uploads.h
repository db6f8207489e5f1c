#pragma once

// Creating media uploads: the request the agent sends, and the checks of the reply before any
// byte is sent.

#include <chrono>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "media/v1/media_api.pb.h"
#include "media/v1/media_types.pb.h"

namespace rules::media {

// What the agent names an upload without a file name or a type.
inline constexpr std::string_view kDefaultUploadFilename = "generated-image";
inline constexpr std::string_view kDefaultMimeType = "application/octet-stream";

// How long the agent counts on an upload target after asking for it.
inline constexpr std::chrono::minutes kUploadTargetLifetime{15};

inline constexpr base::ErrorKind kFailedCreation{"failed media creation"};

// The purpose of the agent's session media: a session artifact when it names a history, a
// session upload when it names none.
::media::v1::MediaPurpose SessionMediaPurpose(std::string_view history_id);

// The agent's request for a new item holding `bytes`: the file name (or "generated-image"),
// the MIME type (or "application/octet-stream"), the exact size, always the SHA-256 of the
// bytes, the purpose and the history id; never a thumbnail. Fails for no bytes: "cannot upload
// empty media".
base::Result<::media::v1::CreateMediaUploadRequest> AgentUploadRequest(
    std::string_view filename, std::string_view mime_type, std::string_view bytes,
    ::media::v1::MediaPurpose purpose, std::string_view history_id);

// A created item and where its bytes go.
struct CreatedUpload {
  ::media::v1::Media media;
  ::media::v1::UploadTarget target;
};

// The item of a successful CreateMediaUpload call. A reply without `media` or with an empty
// `media_id` fails with "CreateMediaUpload(%s): empty media_id", one without a target or with
// an empty `upload_url` with "CreateMediaUpload(%s): empty upload target" (%s: the file name
// sent). Both are of kind kFailedCreation: the call succeeded, the creation did not.
base::Result<CreatedUpload> CheckCreatedUpload(const ::media::v1::CreateMediaUploadResponse& reply,
                                               std::string_view filename_sent);

// The thumbnail of the reply: nothing when the request sent no thumbnail (whatever the reply
// carries); otherwise the thumbnail's record and target, checked like the item's ("... empty
// thumbnail media_id", "... empty thumbnail upload target").
base::Result<std::optional<CreatedUpload>> CheckCreatedThumbnail(
    const ::media::v1::CreateMediaUploadRequest& request,
    const ::media::v1::CreateMediaUploadResponse& reply);

// Until when the agent retries an upload: 15 minutes after the time noted just before the
// create call.
std::chrono::system_clock::time_point UploadTargetExpiry(
    std::chrono::system_clock::time_point asked_at);

}  // namespace rules::media
