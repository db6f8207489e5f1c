#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "base/context.h"
#include "virir/internal/agents/handlers/incoming_message.h"
#include "virir/internal/agents/handlers/wake.h"

namespace handlers {

// The session's queue of user turns between the live connection's dispatch (which must never
// block on it) and a step waiting for the user. Bounded by count and by bytes.
class IncomingQueue {
 public:
  static constexpr std::size_t kCapacity = 1000;
  // The most text and inline attachment data the queued turns hold together; an empty queue
  // takes any one turn.
  static constexpr std::size_t kByteCapacity = 64 * 1024 * 1024;

  explicit IncomingQueue(std::size_t capacity = kCapacity,
                         std::size_t byte_capacity = kByteCapacity)
      : capacity_(capacity == 0 ? 1 : capacity), byte_capacity_(byte_capacity) {}
  IncomingQueue(const IncomingQueue&) = delete;
  IncomingQueue& operator=(const IncomingQueue&) = delete;

  // Adds the turn without waiting; false when it does not fit (the turn is dropped).
  bool TryPush(IncomingMessage message);
  // The oldest turn, or none.
  std::optional<IncomingMessage> TryPop();
  // The oldest turn; none once the context has ended.
  std::optional<IncomingMessage> Pop(const base::Context& ctx);

  std::size_t size() const;
  Watchers& watchers() { return watchers_; }

 private:
  struct Entry {
    IncomingMessage message;
    std::size_t bytes = 0;
  };

  const std::size_t capacity_;
  const std::size_t byte_capacity_;
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
  std::size_t bytes_ = 0;
  Watchers watchers_;
};

}  // namespace handlers
