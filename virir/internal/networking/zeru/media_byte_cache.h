#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace zeru {

// Media bytes, shared between the cache, uploads and callers and never changed once made.
using MediaBytes = std::shared_ptr<const std::string>;

inline MediaBytes ShareBytes(std::string bytes) {
  return std::make_shared<const std::string>(std::move(bytes));
}

// The bytes of a media item and their content type.
struct ResolvedMedia {
  MediaBytes Data;
  std::string MimeType;
};

// Recently used media bytes by media id, least recently used dropped first once the byte
// lengths add up to more than the bound. Only the byte lengths count. Entries hold the
// caller's bytes, never a copy. Safe to use from any thread.
class mediaByteCache {
 public:
  // The process's bound: 150 MiB.
  static constexpr std::int64_t kDefaultMaxBytes = 157'286'400;

  explicit mediaByteCache(std::int64_t maxBytes = kDefaultMaxBytes);

  mediaByteCache(const mediaByteCache&) = delete;
  mediaByteCache& operator=(const mediaByteCache&) = delete;

  // The entry of `mediaID`, now the most recently used; its bytes are shared.
  std::optional<ResolvedMedia> get(std::string_view mediaID);

  // Enters `media` as the most recently used entry, replacing one of the same id, then drops
  // the least recently used entries while the sum exceeds the bound. Bytes that alone exceed
  // the bound (or none at all) are not entered.
  void put(std::string mediaID, ResolvedMedia media);

  std::int64_t maxBytes() const { return max_bytes_; }
  // The sum of the cached byte lengths.
  std::int64_t size() const;

 private:
  struct mediaByteEntry {
    std::string mediaID;
    ResolvedMedia media;
  };

  const std::int64_t max_bytes_;
  mutable std::mutex mu_;
  std::int64_t size_ = 0;
  std::list<mediaByteEntry> order_;  // most recently used first
  std::map<std::string, std::list<mediaByteEntry>::iterator, std::less<>> entries_;
};

}  // namespace zeru
