#include "schemas/rules/media/media_paging.h"

#include <limits>

namespace rules::media {

::media::v1::ListUserMediaRequest MediaPageRequest(std::int32_t offset) {
  ::media::v1::ListUserMediaRequest request;
  request.set_limit(kMediaPageSize);
  request.set_offset(offset < 0 ? 0 : offset);
  return request;
}

std::optional<std::int32_t> NextMediaOffset(std::int32_t offset,
                                            const ::media::v1::ListUserMediaResponse& page) {
  if (page.media().empty()) return std::nullopt;
  const std::int64_t next = std::int64_t{offset < 0 ? 0 : offset} + page.media_size();
  if (next >= page.total_count() || next > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(next);
}

}  // namespace rules::media
