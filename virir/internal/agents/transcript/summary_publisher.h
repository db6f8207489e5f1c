#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/task_group.h"
#include "pubsub/v1/pubsub_types.pb.h"

// Publication of a session's summary when it changes, numbered, with changes of only the
// newest item throttled.
namespace transcript {

// While only the newest item changes, at most one summary per this interval.
inline constexpr std::chrono::seconds kSummaryThrottle{2};

// Lock order: the publisher's lock is taken before whatever `build` takes and is held while
// `publish` runs. The delayed publication runs on a task of the publisher's own group, on the
// clock of the context it was made with.
class SummaryPublisher {
 public:
  using Summary = pubsub::v1::WorkflowSessionSummary;
  // The current summary without revision, or none.
  using BuildFunc = std::function<std::optional<Summary>()>;
  // Publishes a numbered summary (failures are the callee's to report).
  using PublishFunc = std::function<void(const Summary&)>;

  SummaryPublisher(const base::Context& ctx, BuildFunc build, PublishFunc publish);
  // Cancels a pending delayed publication and waits for its task.
  ~SummaryPublisher();

  SummaryPublisher(const SummaryPublisher&) = delete;
  SummaryPublisher& operator=(const SummaryPublisher&) = delete;

  // Publishes the summary when it changed: at once, unless only the newest item moved within
  // kSummaryThrottle of the last one handed out; then once that interval is over.
  void noteSummaryChange();
  // A numbered summary for a roll-call answer (it counts as handed out), or none.
  std::optional<Summary> rollCallSummary();

  // The number of the last summary handed out.
  std::uint64_t revision() const;

 private:
  void sendPendingSummary(std::uint64_t timer);
  // With mu_ held: number the summary and record it as handed out.
  void number(Summary& summary, std::string tile, std::string activity);
  void sendSummaryLocked(Summary summary, std::string tile, std::string activity);
  void StopTimerLocked();

  const base::Context ctx_;
  BuildFunc build_;
  PublishFunc publish_;

  mutable std::mutex mu_;
  std::uint64_t revision_ = 0;
  std::string tile_;
  std::string activity_;
  bool handed_out_ = false;
  base::Clock::TimePoint sent_at_{};
  std::uint64_t timer_ = 0;  // the pending timer's number; 0 when none
  std::uint64_t timers_started_ = 0;
  std::function<void()> cancel_timer_;

  base::TaskGroup timers_;  // last: joined before the members its tasks use go away
};

}  // namespace transcript
