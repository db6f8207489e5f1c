#pragma once

// Reading media: the checks of the media service's replies, which video attachments the agent
// takes, and the file name a download is saved under.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "media/v1/media_api.pb.h"
#include "media/v1/media_types.pb.h"

namespace rules::media {

// The largest video attachment the agent takes (50 MiB).
inline constexpr std::int64_t kMaxVideoAttachmentBytes = 52'428'800;

// The target of a GetMediaDownload reply; an absent target or an empty `download_url` fails
// with "GetMediaDownload(%s): empty download target" (the media id).
base::Result<::media::v1::DownloadTarget> CheckDownloadReply(
    const ::media::v1::GetMediaDownloadResponse& reply, std::string_view media_id);

// The record of a GetMedia reply; an absent one fails with "GetMedia(%s): empty media".
base::Result<::media::v1::Media> CheckMediaReply(const ::media::v1::GetMediaResponse& reply,
                                                 std::string_view media_id);

// Whether the agent takes an item as a video attachment: a MIME type beginning with "video/"
// in any case, and 1 to 52,428,800 bytes.
bool IsUsableVideoAttachment(const ::media::v1::Media& media);

// The name under which a download is saved into a folder: the last path component of the
// item's `filename`. A name that could leave the folder or is not a plain name ("", ".", "..",
// control characters, more than 255 bytes) is not used; the media id takes its place when it
// is a plain id (letters, digits, ".", "_", "-"), and otherwise the download has no name to be
// saved under: "media %q has no file name that can be saved".
base::Result<std::string> DownloadFileName(const ::media::v1::Media& media);

}  // namespace rules::media
