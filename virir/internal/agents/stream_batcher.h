#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/task_group.h"
#include "base/timer.h"
#include "virir/internal/agents/llms/providers/stream_delta.h"

namespace pubsub::v1 {
class StepLLMStreamingIntent;
}  // namespace pubsub::v1

namespace agents {

// At most one streaming publication per this much of the clock, per model call.
inline constexpr std::chrono::milliseconds kStreamPublishInterval{50};

// Publishes one streaming update (the agent's SendLLMStreamingUpdate). Called without any lock
// of the batcher's but its publication lock, which it takes before its state lock.
using StreamPublish = std::function<void(const pubsub::v1::StepLLMStreamingIntent&)>;

// Batches one model call's stream for the user's devices: text and thinking fragments are
// appended, hosted-tool activities merged by id (a new id is added at the end; a known id takes
// the new kind, the new query and URL when they are not empty, and stays completed once a
// delta said so). Each publication carries the whole text and thinking so far and every
// activity, at most one per kStreamPublishInterval of the context's clock: the first delta
// after a quiet interval goes out at once, later ones when the interval is over. Finish
// publishes what is still unsent; deltas after it are ignored.
//
// The delta callback may run on any thread; a flush runs on a timer task of the batcher's own
// group, or on the thread that calls Finish. Publications never overlap: the publication lock
// is held across a whole flush, the state lock only while the buffers are read.
class LLMStreamBatcher {
 public:
  LLMStreamBatcher(const base::Context& ctx, std::string workflow_id, std::string step_id,
                   std::string conversation_id, StreamPublish publish);
  // Stops a pending flush and waits for a running one.
  ~LLMStreamBatcher();

  LLMStreamBatcher(const LLMStreamBatcher&) = delete;
  LLMStreamBatcher& operator=(const LLMStreamBatcher&) = delete;

  void OnDelta(const providers::StreamDelta& delta);
  void Finish();

 private:
  void Flush();

  const base::Context ctx_;
  const std::string workflow_id_;
  const std::string step_id_;
  const std::string conversation_id_;
  const StreamPublish publish_;

  std::mutex publish_mutex_;  // taken before state_mutex_
  std::mutex state_mutex_;
  std::string text_;
  std::string thinking_;
  std::vector<providers::HostedToolActivity> tools_;
  bool tools_changed_ = false;
  // The buffers only grow, so their sizes tell whether they changed since the last publication.
  std::size_t sent_text_size_ = 0;
  std::size_t sent_thinking_size_ = 0;
  std::optional<base::Clock::TimePoint> last_publication_;
  bool timer_pending_ = false;
  base::Timer timer_;
  bool finished_ = false;

  // Last, so that its tasks end before the members they use.
  base::TaskGroup tasks_;
};

// The pair the session hands out per model call: the delta callback for the LLM manager and the
// finish function to call after the call has returned. Both share one batcher.
struct StreamingCallbacks {
  providers::DeltaCallback on_delta;
  std::function<void()> finish;
};
StreamingCallbacks MakeStreamingDeltaCallback(const base::Context& ctx, std::string workflow_id,
                                              std::string step_id, std::string conversation_id,
                                              StreamPublish publish);

}  // namespace agents
