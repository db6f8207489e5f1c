#include "virir/internal/networking/zeru/media_byte_cache.h"

namespace zeru {

namespace {

std::int64_t LengthOf(const ResolvedMedia& media) {
  return media.Data ? static_cast<std::int64_t>(media.Data->size()) : 0;
}

}  // namespace

mediaByteCache::mediaByteCache(std::int64_t maxBytes) : max_bytes_(maxBytes) {}

std::optional<ResolvedMedia> mediaByteCache::get(std::string_view mediaID) {
  std::lock_guard lock(mu_);
  const auto found = entries_.find(mediaID);
  if (found == entries_.end()) return std::nullopt;
  order_.splice(order_.begin(), order_, found->second);
  return found->second->media;
}

void mediaByteCache::put(std::string mediaID, ResolvedMedia media) {
  if (!media.Data) return;
  const std::int64_t length = LengthOf(media);
  if (length > max_bytes_) return;
  std::lock_guard lock(mu_);
  if (const auto found = entries_.find(mediaID); found != entries_.end()) {
    size_ -= LengthOf(found->second->media);
    order_.erase(found->second);
    entries_.erase(found);
  }
  order_.push_front(mediaByteEntry{mediaID, std::move(media)});
  entries_.emplace(std::move(mediaID), order_.begin());
  size_ += length;
  while (size_ > max_bytes_ && !order_.empty()) {
    const mediaByteEntry& oldest = order_.back();
    size_ -= LengthOf(oldest.media);
    entries_.erase(oldest.mediaID);
    order_.pop_back();
  }
}

std::int64_t mediaByteCache::size() const {
  std::lock_guard lock(mu_);
  return size_;
}

}  // namespace zeru
