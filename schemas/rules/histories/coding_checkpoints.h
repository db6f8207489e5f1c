#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <grpcpp/support/status_code_enum.h>

#include "base/error.h"
#include "histories/v1/histories_api.pb.h"

namespace rules::histories {

// What a coding thread's checkpoint is made of.
struct CheckpointInput {
  std::string history_id;
  // The thread's coding-thread item; its id is the thread's id.
  ::pubsub::v1::SessionHistoryItem thread_item;
  common::v1::CodingSessionMetadata metadata;
  // The thread's events as they stand now.
  std::span<const ::pubsub::v1::CodingThreadEvent> events;
  // The thread closed: this is the session's last save.
  bool final = false;
};

// One checkpoint ready to send, with what to record when it is accepted.
struct CodingCheckpoint {
  ::histories::v1::UpsertHistoryRequest request;  // unsealed; the caller seals a sealed history
  std::vector<std::pair<std::string, std::uint64_t>> saved_event_revisions;
};

// The revision of a coding history and the revision last saved for each event id.
class CodingCheckpointTracker {
 public:
  CodingCheckpointTracker() = default;

  // A resumed thread: the history's revision and its stored events.
  static CodingCheckpointTracker Resumed(std::uint64_t revision,
                                         std::span<const ::pubsub::v1::CodingThreadEvent> events);

  std::uint64_t stored_revision() const { return stored_revision_; }

  // The checkpoint: one item reference and the thread's item, its metadata, and one event
  // collection with the events whose revision differs from the one last saved for their id.
  // Nothing when no event changed, unless the checkpoint is the final one.
  std::optional<CodingCheckpoint> Prepare(const CheckpointInput& input) const;

  // Records an accepted checkpoint: its revision and the revision of every event it carried.
  base::Result<void> Accept(const CodingCheckpoint& checkpoint);

 private:
  std::uint64_t stored_revision_ = 0;
  std::unordered_map<std::string, std::uint64_t> event_revisions_;
};

// What becomes of a checkpoint that failed.
enum class CheckpointFailure {
  kRejected,             // the thread's run ends: "coding checkpoint rejected: <error>"
  kRetryWithFreshToken,  // retry once now with a fresh access token
  kRetryAtNextTick,      // print "Coding history checkpoint failed: <error>" and resend later
};

// ABORTED and INVALID_ARGUMENT reject the checkpoint; UNAUTHENTICATED and PERMISSION_DENIED do
// after one retry with a fresh access token; anything else is tried again at the next tick.
CheckpointFailure ClassifyCheckpointFailure(grpc::StatusCode code, bool retried_with_fresh_token);

// "coding checkpoint rejected: <error>".
base::Error CheckpointRejected(const base::Error& error);

// "Coding history checkpoint failed: <error>".
std::string CheckpointFailedNotice(std::string_view error_text);

}  // namespace rules::histories
