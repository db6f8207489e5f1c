#include "schemas/rules/histories/history_facts.h"

#include <algorithm>
#include <unordered_set>

namespace rules::histories {

using ::histories::v1::HistoryItem;
using ::pubsub::v1::SessionHistoryItem;
using ::pubsub::v1::SessionHistoryItemCodingThread;

namespace {

using Micros = std::chrono::sys_time<std::chrono::microseconds>;

// A timestamp from the server as microseconds, clamped to what the type can hold: a hostile
// value must not overflow.
Micros TimeOf(const google::protobuf::Timestamp& timestamp) {
  constexpr std::int64_t kLimit = 4'000'000'000'000;  // seconds: differences fit too
  const std::int64_t seconds = std::clamp<std::int64_t>(timestamp.seconds(), -kLimit, kLimit);
  const std::int64_t nanos = std::clamp<std::int64_t>(timestamp.nanos(), 0, 999'999'999);
  return Micros(std::chrono::microseconds(seconds * 1'000'000 + nanos / 1000));
}

Micros TimeOf(std::chrono::system_clock::time_point time) {
  return std::chrono::time_point_cast<std::chrono::microseconds>(time);
}

}  // namespace

base::Result<bool> DecideSealed(grpc::StatusCode read_status, bool stored_sealed,
                                bool account_encryption_on) {
  switch (read_status) {
    case grpc::StatusCode::OK:
      return stored_sealed;
    case grpc::StatusCode::NOT_FOUND:
      return account_encryption_on;
    default:
      return base::Fail("could not tell whether the history is sealed");
  }
}

bool ForgetsSealingDecision(std::uint64_t base_revision, grpc::StatusCode code) {
  return base_revision == 0 && code == grpc::StatusCode::FAILED_PRECONDITION;
}

bool IsResumable(const HistoryItem& history) {
  return history.kind() == ::histories::v1::HISTORY_KIND_WORKFLOW &&
         !(history.has_workflow_session_metadata() &&
           history.workflow_session_metadata().has_routine_run());
}

const SessionHistoryItemCodingThread* FindCodingThread(std::span<const SessionHistoryItem> items,
                                                       std::string_view thread_id) {
  if (thread_id.empty()) return nullptr;
  for (const SessionHistoryItem& item : items) {
    if (!item.has_coding_thread()) continue;
    if (item.id() == thread_id || item.coding_thread().session().thread_id() == thread_id) {
      return &item.coding_thread();
    }
  }
  return nullptr;
}

base::Result<const SessionHistoryItemCodingThread*> ThreadToResume(
    std::span<const SessionHistoryItem> items, std::string_view thread_id,
    const common::v1::CodingSessionIdentity& requested) {
  const SessionHistoryItemCodingThread* thread = FindCodingThread(items, thread_id);
  if (thread == nullptr) return base::Fail("coding session not found in history");
  const auto& stored = thread->session().identity();
  if (stored.engine() != requested.engine() ||
      stored.native_session_id() != requested.native_session_id() ||
      stored.workstation_id() != requested.workstation_id() ||
      stored.repo_path() != requested.repo_path()) {
    return base::Fail("resume identity does not match stored session");
  }
  return thread;
}

bool ThreadKnownStopped(::pubsub::v1::CodingThreadStatus status) {
  return status == ::pubsub::v1::CODING_THREAD_STATUS_ERROR ||
         status == ::pubsub::v1::CODING_THREAD_STATUS_CLOSED;
}

bool MayStillBeRunning(const HistoryItem& history,
                       std::optional<::pubsub::v1::CodingThreadStatus> thread_status,
                       std::chrono::system_clock::time_point now) {
  if (!history.has_updated_at()) return false;
  if (TimeOf(now) - TimeOf(history.updated_at()) >= std::chrono::hours(24)) return false;
  if (history.kind() == ::histories::v1::HISTORY_KIND_DIRECT_CODING && thread_status &&
      ThreadKnownStopped(*thread_status)) {
    return false;
  }
  return true;
}

bool CreatedBefore(const HistoryItem& history, std::chrono::system_clock::time_point cutoff) {
  return TimeOf(history.created_at()) < TimeOf(cutoff);
}

base::Result<void> ValidateCodingLimit(std::int64_t limit) {
  if (limit < 0 || limit > 100) return base::Fail("limit must be 0 through 100");
  return {};
}

std::vector<HistoryItem> KeepFirstById(std::span<const HistoryItem> histories) {
  std::vector<HistoryItem> kept;
  std::unordered_set<std::string> seen;
  for (const HistoryItem& history : histories) {
    if (seen.insert(history.id()).second) kept.push_back(history);
  }
  return kept;
}

}  // namespace rules::histories
