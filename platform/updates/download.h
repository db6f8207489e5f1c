#pragma once

// The feed and the archive over HTTP (platform::http): the feed read whole up to its cap, the
// archive streamed into a private file while its SHA-256 is computed. Both only from the
// addresses IsAllowedAddress accepts, and only a 200 answer counts.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "platform/updates/feed.h"
#include "platform/updates/verify.h"

namespace platform::updates {

// The feed at `url`, parsed. Errors: "update feed: address is not https", "update feed: HTTP
// status %d", "update feed: larger than 1 MiB", the transport's error wrapped as "update feed:
// %w", and ParseFeed's.
base::Result<std::vector<FeedItem>> FetchFeed(const base::Context& ctx, const std::string& url);

struct DownloadedArchive {
  std::filesystem::path path;  // in the folder given, mode 0600
  Sha256Digest digest;
};

// Streams the archive of `item` into a new file in `folder` (the private folder). `on_length`
// is called once with the announced size (the feed's), `on_data` with each chunk's length. A
// body longer than the feed's size is cut off and refused ("update download: larger than
// announced"), a shorter one too ("update download: shorter than announced"); on any failure the
// file is removed.
base::Result<DownloadedArchive> DownloadArchive(const base::Context& ctx, const FeedItem& item,
                                                const std::filesystem::path& folder,
                                                const std::function<void(std::uint64_t)>& on_length,
                                                const std::function<void(std::uint64_t)>& on_data);

}  // namespace platform::updates
