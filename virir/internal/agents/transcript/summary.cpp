#include "virir/internal/agents/transcript/summary.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>

#include <algorithm>
#include <optional>

#include "base/text.h"
#include "base/utf8.h"

namespace transcript {
namespace {

using pubsub::v1::WorkflowSessionStatus;

std::string DeterministicBytes(const google::protobuf::MessageLite& message) {
  std::string out;
  {
    google::protobuf::io::StringOutputStream stream(&out);
    google::protobuf::io::CodedOutputStream coded(&stream);
    coded.SetSerializationDeterministic(true);
    message.SerializeToCodedStream(&coded);
  }
  return out;
}

bool Answered(const entities::SessionHistoryItemUserInput& input) {
  if (input.InputIntent == nullptr) return false;
  if (!input.InputIntent->Feedback.empty()) return true;
  const auto& content = input.InputIntent->MultimodalContent;
  if (content == nullptr) return false;
  return std::any_of(content->Parts.begin(), content->Parts.end(),
                     [](const auto& part) { return part != nullptr; });
}

}  // namespace

pubsub::v1::WorkflowSessionSummary summarizeHistories(
    const std::vector<entities::SessionHistoryItem>& items) {
  pubsub::v1::WorkflowSessionSummary summary;
  WorkflowSessionStatus status = pubsub::v1::WORKFLOW_SESSION_STATUS_IDLE;
  std::optional<entities::Time> latest_activity;
  std::optional<entities::Time> started_at;
  bool completed = false;
  int waiting_type = 0;
  std::string waiting_step;
  std::string first_input;

  auto set = [&](WorkflowSessionStatus next) {
    status = next;
    waiting_type = 0;
    waiting_step.clear();
  };
  auto activity = [&](const entities::Time& time) {
    if (!latest_activity || time > *latest_activity) latest_activity = time;
  };

  std::vector<const entities::SessionHistoryItem*> ordered;
  ordered.reserve(items.size());
  for (const auto& item : items) ordered.push_back(&item);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto* a, const auto* b) { return a->EventTime < b->EventTime; });

  for (const entities::SessionHistoryItem* item : ordered) {
    const auto& details = item->Details;
    if (const auto* compaction = std::get_if<entities::SessionHistoryItemCompaction>(&details)) {
      if (compaction->CompletedIntent == nullptr) set(pubsub::v1::WORKFLOW_SESSION_STATUS_WORKING);
    } else if (std::holds_alternative<entities::SessionHistoryItemSessionError>(details)) {
      set(pubsub::v1::WORKFLOW_SESSION_STATUS_IDLE);
      activity(item->EventTime);
    } else if (const auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&details)) {
      const bool answered = Answered(*input);
      if (answered && first_input.empty()) {
        first_input = std::string(base::FirstCodePoints(
            base::TrimSpace(input->InputIntent->Feedback), kSummaryFirstInputCodePoints));
      }
      if (input->NeedInputIntent != nullptr) activity(item->EventTime);
      if (input->NeedInputIntent != nullptr && !answered) {
        set(pubsub::v1::WORKFLOW_SESSION_STATUS_WAITING_FOR_INPUT);
        waiting_type = static_cast<int>(input->NeedInputIntent->Type);
        waiting_step = input->NeedInputIntent->StepID;
      } else {
        set(pubsub::v1::WORKFLOW_SESSION_STATUS_WORKING);
      }
    } else if (std::holds_alternative<entities::SessionHistoryItemChatSummary>(details)) {
      // leaves the status alone
    } else if (const auto* start =
                   std::get_if<entities::SessionHistoryItemSessionStart>(&details)) {
      if (!started_at) started_at = item->EventTime;
      activity(item->EventTime);
      const bool forked =
          start->StartingWorkflowIntent != nullptr && start->StartingWorkflowIntent->ForkOrigin;
      if (!forked) set(pubsub::v1::WORKFLOW_SESSION_STATUS_WORKING);
    } else if (const auto* done =
                   std::get_if<entities::SessionHistoryItemStepCompleted>(&details)) {
      if (done->CompletedIntent != nullptr && done->CompletedIntent->IsFinal) {
        completed = true;
        set(pubsub::v1::WORKFLOW_SESSION_STATUS_IDLE);
        activity(item->EventTime);
      } else {
        set(pubsub::v1::WORKFLOW_SESSION_STATUS_WORKING);
      }
    } else {
      set(pubsub::v1::WORKFLOW_SESSION_STATUS_WORKING);
    }
  }
  if (completed) set(pubsub::v1::WORKFLOW_SESSION_STATUS_COMPLETED);

  summary.set_status(status);
  summary.set_waiting_input_type(static_cast<pubsub::v1::NeedUserFeedbackType>(waiting_type));
  summary.set_waiting_step_id(waiting_step);
  if (started_at) *summary.mutable_started_at() = started_at->ToTimestamp();
  if (latest_activity) *summary.mutable_latest_activity_at() = latest_activity->ToTimestamp();
  if (!items.empty()) {
    summary.mutable_latest_item()->set_id(items.back().ID);
    *summary.mutable_latest_item()->mutable_event_time() = items.back().EventTime.ToTimestamp();
  }
  summary.set_first_user_input_text(first_input);
  return summary;
}

SummaryParts summaryParts(const pubsub::v1::WorkflowSessionSummary& summary) {
  pubsub::v1::WorkflowSessionSummary tile = summary;
  tile.clear_latest_item();
  tile.clear_revision();
  pubsub::v1::WorkflowSessionSummary activity;
  if (summary.has_latest_item()) *activity.mutable_latest_item() = summary.latest_item();
  return {DeterministicBytes(tile), DeterministicBytes(activity)};
}

}  // namespace transcript
