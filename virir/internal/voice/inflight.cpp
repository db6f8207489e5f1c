#include "virir/internal/voice/inflight.h"

#include <atomic>
#include <memory>
#include <utility>

namespace voice {

Inflight::Started Inflight::Start(const base::Context& parent, std::string request_id,
                                  std::string requester_id) {
  auto [context, cancel] = parent.WithTimeout(kTransformLimit).WithCancel();
  if (request_id.empty()) {
    auto once = std::make_shared<std::atomic<bool>>(false);
    return {context, [cancel, once] {
              if (!once->exchange(true)) cancel();
            }};
  }
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    generation = ++next_generation_;
    auto& entry = entries_[request_id];
    // A replaced transform keeps running; only its registration goes.
    entry.cancel = cancel;
    entry.requester_id = std::move(requester_id);
    entry.generation = generation;
  }
  auto once = std::make_shared<std::atomic<bool>>(false);
  auto done = [this, request_id = std::move(request_id), generation, cancel, once] {
    if (once->exchange(true)) return;
    {
      std::lock_guard lock(mutex_);
      auto it = entries_.find(request_id);
      if (it != entries_.end() && it->second.generation == generation) entries_.erase(it);
    }
    cancel();
  };
  return {context, std::move(done)};
}

bool Inflight::Cancel(std::string_view request_id, std::string_view requester_id) {
  std::function<void()> cancel;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(request_id);
    if (it == entries_.end() || it->second.requester_id != requester_id) return false;
    cancel = std::move(it->second.cancel);
    entries_.erase(it);
  }
  // Outside the lock: cancelling wakes waits that may call back into this registry.
  if (cancel) cancel();
  return true;
}

std::size_t Inflight::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace voice
