#pragma once

// Offset paging of the user's media list.

#include <cstdint>
#include <optional>

#include "media/v1/media_api.pb.h"

namespace rules::media {

// Items per page of the media library and the picker.
inline constexpr std::int32_t kMediaPageSize = 50;

// The page of the user's media that starts at `offset`.
::media::v1::ListUserMediaRequest MediaPageRequest(std::int32_t offset);

// The offset of the page after `page`, which was asked for at `offset`; nothing when `page`
// reaches `total_count`, or is empty (a server that counts more items than it hands out cannot
// keep the paging going).
std::optional<std::int32_t> NextMediaOffset(std::int32_t offset,
                                            const ::media::v1::ListUserMediaResponse& page);

}  // namespace rules::media
