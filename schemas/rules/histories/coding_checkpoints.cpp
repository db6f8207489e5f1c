#include "schemas/rules/histories/coding_checkpoints.h"

#include <fmt/format.h>

namespace rules::histories {

using ::pubsub::v1::CodingThreadEvent;

CodingCheckpointTracker CodingCheckpointTracker::Resumed(
    std::uint64_t revision, std::span<const CodingThreadEvent> events) {
  CodingCheckpointTracker tracker;
  tracker.stored_revision_ = revision;
  for (const CodingThreadEvent& event : events) {
    tracker.event_revisions_[event.event_id()] = event.revision();
  }
  return tracker;
}

std::optional<CodingCheckpoint> CodingCheckpointTracker::Prepare(
    const CheckpointInput& input) const {
  CodingCheckpoint checkpoint;
  auto& request = checkpoint.request;
  const std::string& thread_id = input.thread_item.id();
  auto* collection = request.add_coding_thread_event_collections();
  collection->set_history_id(input.history_id);
  collection->set_thread_id(thread_id);
  for (const CodingThreadEvent& event : input.events) {
    const auto saved = event_revisions_.find(event.event_id());
    if (saved != event_revisions_.end() && saved->second == event.revision()) continue;
    *collection->add_events() = event;
    checkpoint.saved_event_revisions.emplace_back(event.event_id(), event.revision());
  }
  if (collection->events_size() == 0 && !input.final) return std::nullopt;

  request.set_history_id(input.history_id);
  request.set_base_revision(stored_revision_);
  request.set_revision(stored_revision_ + 1);
  auto* ref = request.add_history_item_refs();
  ref->set_id(thread_id);
  if (input.thread_item.has_event_time()) {
    *ref->mutable_event_time() = input.thread_item.event_time();
  }
  *request.add_history_items() = input.thread_item;
  request.set_kind(::histories::v1::HISTORY_KIND_DIRECT_CODING);
  *request.mutable_direct_coding_metadata() = input.metadata;
  request.set_ended(input.final);
  return checkpoint;
}

base::Result<void> CodingCheckpointTracker::Accept(const CodingCheckpoint& checkpoint) {
  if (checkpoint.request.base_revision() != stored_revision_) {
    return base::Fail(
        fmt::format("the checkpoint was made from revision {}, the stored revision is {}",
                    checkpoint.request.base_revision(), stored_revision_));
  }
  stored_revision_ = checkpoint.request.revision();
  for (const auto& [event_id, revision] : checkpoint.saved_event_revisions) {
    event_revisions_[event_id] = revision;
  }
  return {};
}

CheckpointFailure ClassifyCheckpointFailure(grpc::StatusCode code, bool retried_with_fresh_token) {
  switch (code) {
    case grpc::StatusCode::ABORTED:
    case grpc::StatusCode::INVALID_ARGUMENT:
      return CheckpointFailure::kRejected;
    case grpc::StatusCode::UNAUTHENTICATED:
    case grpc::StatusCode::PERMISSION_DENIED:
      return retried_with_fresh_token ? CheckpointFailure::kRejected
                                      : CheckpointFailure::kRetryWithFreshToken;
    default:
      return CheckpointFailure::kRetryAtNextTick;
  }
}

base::Error CheckpointRejected(const base::Error& error) {
  return error.Wrap("coding checkpoint rejected");
}

std::string CheckpointFailedNotice(std::string_view error_text) {
  return "Coding history checkpoint failed: " + std::string(error_text);
}

}  // namespace rules::histories
