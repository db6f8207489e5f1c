#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"

namespace rules::sealing {

// The most a sealed payload may inflate to: 64 MiB.
inline constexpr std::size_t kMaxInflatedSize = 67'108'864;

// Raw DEFLATE (RFC 1951, no zlib or gzip framing) at zlib's default level.
base::Result<std::string> RawDeflate(std::string_view data);

// Inflates a raw DEFLATE stream, stopping as soon as the output would pass `max_output` bytes:
// "content is too large" (kContentTooLarge). A damaged or truncated stream fails with
// "decompress sealed content: ..." (kDamagedContent). Bytes after the end of the stream are
// ignored.
base::Result<std::string> RawInflate(std::string_view data,
                                     std::size_t max_output = kMaxInflatedSize);

}  // namespace rules::sealing
