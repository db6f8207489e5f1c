#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "base/context.h"

// Speech in and out of a workflow session.
namespace voice {

// The voice-input transforms a session is running, by request id, so that the member who asked
// for one can withdraw it. Safe for concurrent Start, Cancel and done calls.
class Inflight {
 public:
  // How long one transform may run.
  static constexpr std::chrono::seconds kTransformLimit{25};

  struct Started {
    // Ends after kTransformLimit, on Cancel by the requester, on `done` and with the parent.
    base::Context context;
    // Unregisters this transform (an entry that replaced it stays) and cancels its context.
    // Call it once the transform has ended; later calls do nothing.
    std::function<void()> done;
  };

  Inflight() = default;
  Inflight(const Inflight&) = delete;
  Inflight& operator=(const Inflight&) = delete;

  // Registers a transform under a non-empty `request_id` for `requester_id`, replacing an
  // earlier entry of that id (which keeps running until its own end). An empty request id is
  // not registered and cannot be cancelled.
  Started Start(const base::Context& parent, std::string request_id, std::string requester_id);

  // Cancels and forgets the transform `request_id` when `requester_id` started it; whether it
  // did.
  bool Cancel(std::string_view request_id, std::string_view requester_id);

  // How many transforms are registered.
  std::size_t size() const;

 private:
  struct Entry {
    std::string requester_id;
    std::uint64_t generation = 0;
    std::function<void()> cancel;
  };

  mutable std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
  std::uint64_t next_generation_ = 0;
};

}  // namespace voice
