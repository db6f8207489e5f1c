#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/networking/zeru/media_byte_cache.h"

namespace zeru {
class MediaService;
}  // namespace zeru

namespace media {

// Fetches media bytes by id for one request, remembering each result, so that a request asks
// the media service for an id once. Safe to use from several tasks: the cache is read and
// written under the lock, the fetch runs without it (two concurrent calls for one id may both
// fetch; the later result stays).
class Resolver {
 public:
  // `service` may be null; it must outlive the resolver.
  explicit Resolver(zeru::MediaService* service) : service_(service) {}

  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;

  // The bytes and MIME type of `media_id`. "media resolver: no media service configured"
  // without a service; a failed fetch is logged as "[media] failed to resolve media_id %s: %v",
  // returned and not cached.
  base::Result<zeru::ResolvedMedia> Resolve(const base::Context& ctx, std::string_view media_id);

 private:
  zeru::MediaService* const service_;
  std::mutex mu_;
  std::map<std::string, zeru::ResolvedMedia, std::less<>> cache_;
};

}  // namespace media
