#pragma once

#include <string>
#include <string_view>

#include "common/v1/content_types.pb.h"

namespace zeru {

// The content type of an attachment: `given` when not empty, else `second` when not empty,
// else the type sniffed from the first 512 bytes of `bytes` ("application/octet-stream" when
// nothing matches), without parameters ("text/plain; charset=utf-8" gives "text/plain").
std::string AttachmentMimeType(std::string_view given, std::string_view second,
                               std::string_view bytes);

// The file name an attachment is stored under: its own `filename` when set, else
// "session-media" followed by the first extension, in sorted order, that the MIME table gives
// for `mimeType` ("session-media.png" for "image/png"); just "session-media" for an empty or
// unknown type.
std::string mediaFilename(const common::v1::AttachmentPart& attachment, std::string_view mimeType);

}  // namespace zeru
