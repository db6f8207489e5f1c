#include "virir/internal/media/resolver.h"

#include <fmt/format.h>

#include "base/go_format.h"
#include "virir/core/log/standard.h"
#include "virir/internal/networking/zeru/media_service.h"

namespace media {

base::Result<zeru::ResolvedMedia> Resolver::Resolve(const base::Context& ctx,
                                                    std::string_view media_id) {
  if (service_ == nullptr) return base::Fail("media resolver: no media service configured");
  {
    std::lock_guard lock(mu_);
    if (auto found = cache_.find(media_id); found != cache_.end()) return found->second;
  }
  auto resolved = service_->ResolveMedia(ctx, media_id);
  if (!resolved) {
    core::log::Print(fmt::format("[media] failed to resolve media_id {}: {}",
                                 base::CutForError(media_id).text, resolved.error().message()));
    return std::unexpected(resolved.error());
  }
  std::lock_guard lock(mu_);
  cache_.insert_or_assign(std::string(media_id), *resolved);
  return *resolved;
}

}  // namespace media
