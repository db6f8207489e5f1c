#pragma once

// The update feed: one JSON document, fetched from the feed address, listing the builds that
// can be installed. Our own format:
//
//   {
//     "format": 1,
//     "items": [
//       {
//         "version": "1.4.3",                 shown to people; 1 to 64 printable characters
//         "build": 815,                       an integer from 1 to 2^53; an item is newer than
//                                             the running program when its build is greater
//         "url": "https://…/Direri-1.4.3-x86_64.tar.gz",
//                                             the archive: https, or http to a loopback host
//         "size": 48213504,                   the archive's bytes, 1 to kMaxArchiveBytes
//         "sha256": "9f86d0…",                the archive's SHA-256, 64 hexadecimal digits
//         "signature": "base64…",             Ed25519 signature (64 bytes, base64) over the
//                                             32 raw bytes of that SHA-256, made with the key
//                                             whose public half the app is built with
//         "architecture": "x86_64",           optional: the machine (uname) it runs on; items
//                                             for other machines are skipped
//         "minimum_system_version": "2.36",   optional: the least C library (glibc) version
//         "release_notes": "…",               optional text, at most 64 KiB
//         "information_only": true,           optional: nothing to install, only news; then
//         "info_url": "https://…"             "url", "size", "sha256" and "signature" may be
//                                             absent and "info_url" is required
//       }
//     ]
//   }
//
// Unknown members are ignored, so later feeds can add to an item. A document that breaks any
// rule above is refused whole: a feed is written by a tool, and a half-read one is a fault to
// report, not to guess around. The archive is a tar file (gzip, xz or zstd compressed) holding
// the contents of the app's folder.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace platform::updates {

// A feed body larger than this is refused while it is read.
inline constexpr std::size_t kMaxFeedBytes = 1 << 20;
inline constexpr std::size_t kMaxFeedItems = 256;
inline constexpr int kMaxFeedDepth = 8;
inline constexpr std::uint64_t kMaxArchiveBytes = std::uint64_t{2} << 30;
inline constexpr std::size_t kMaxReleaseNotesBytes = 64 << 10;

// The feed broke a rule of the format.
inline constexpr base::ErrorKind kBadFeed{"bad update feed"};

struct FeedItem {
  std::string version;
  std::int64_t build = 0;
  std::string url;
  std::uint64_t size = 0;
  std::string sha256;     // lower-case hexadecimal
  std::string signature;  // 64 raw bytes
  std::optional<std::string> architecture;
  std::optional<std::string> minimum_system_version;
  std::optional<std::string> release_notes;
  bool information_only = false;
  std::optional<std::string> info_url;

  bool operator==(const FeedItem&) const = default;
};

// Parses a feed document. Errors (kBadFeed): "update feed: %s" naming the rule broken and, for
// an item, its index ("update feed: item 2: \"sha256\" is not 64 hexadecimal digits").
base::Result<std::vector<FeedItem>> ParseFeed(std::string_view document);

// True for an address an archive or a feed may come from: https, or plain http to 127.0.0.1,
// ::1 or localhost; no user part.
bool IsAllowedAddress(std::string_view url);

// Compares dotted number versions part by part as numbers ("2.4" < "2.36" < "2.36.1"); a
// missing part or one that is not a number counts as 0. Negative, zero or positive.
int CompareVersions(std::string_view a, std::string_view b);

// What the running program is, for choosing an item.
struct Host {
  std::int64_t build = 0;
  std::string architecture;    // uname's machine
  std::string system_version;  // glibc's version
};

// The newest item (greatest build) for `host` that is newer than its build, runs on its
// machine and system; none when there is none.
std::optional<FeedItem> SelectUpdate(const std::vector<FeedItem>& items, const Host& host);

// This machine: uname's machine and gnu_get_libc_version; `build` 0.
Host CurrentHost();

}  // namespace platform::updates
