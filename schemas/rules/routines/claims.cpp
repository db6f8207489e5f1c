#include "schemas/rules/routines/claims.h"

#include <algorithm>

#include "schemas/rules/routines/time.h"

namespace rules::routines {

using ::routines::v1::RoutineStatus;

Clock::duration ClockOffset(Clock::time_point sent, Clock::time_point received,
                            const google::protobuf::Timestamp& server_time) {
  const Clock::time_point midpoint = sent + (received - sent) / 2;
  return ToClock(server_time) - midpoint;
}

Clock::time_point LocalTimeOf(const google::protobuf::Timestamp& server_time,
                              Clock::duration offset) {
  return ToClock(server_time) - offset;
}

void RoutineTable::Replace(const google::protobuf::RepeatedPtrField<RoutineStatus>& rows) {
  rows_.clear();
  for (const RoutineStatus& row : rows) {
    rows_.insert_or_assign(RoutineKey(row.workflow_id(), row.routine().id()), row);
  }
}

void RoutineTable::Apply(const RoutineKey& routine,
                         const ::routines::v1::ClaimRoutineRunResponse& answer) {
  if (!answer.granted() && answer.refusal() == ::routines::v1::CLAIM_ROUTINE_RUN_REFUSAL_GONE) {
    rows_.erase(routine);
    return;
  }
  const auto row = rows_.find(routine);
  if (row == rows_.end()) return;
  if (answer.has_next_run_at()) {
    *row->second.mutable_next_run_at() = answer.next_run_at();
  } else {
    row->second.clear_next_run_at();
  }
  if (answer.has_run()) *row->second.mutable_last_run() = answer.run();
}

void RoutineTable::ClearNextRun(const RoutineKey& routine) {
  if (const auto row = rows_.find(routine); row != rows_.end()) row->second.clear_next_run_at();
}

const RoutineStatus* RoutineTable::Find(const RoutineKey& routine) const {
  const auto row = rows_.find(routine);
  return row == rows_.end() ? nullptr : &row->second;
}

std::optional<Wake> RoutineTable::NextWake(Clock::duration offset) const {
  std::optional<Wake> earliest;
  for (const auto& [key, row] : rows_) {
    if (!row.has_next_run_at()) continue;
    const Clock::time_point at = LocalTimeOf(row.next_run_at(), offset) + std::chrono::seconds(1);
    if (!earliest || at < earliest->at) earliest = Wake{key, row.next_run_at(), at};
  }
  return earliest;
}

::routines::v1::ClaimRoutineRunRequest ClaimRequest(const Wake& wake,
                                                    const std::string& workstation_id,
                                                    const std::string& history_id) {
  ::routines::v1::ClaimRoutineRunRequest request;
  request.set_workflow_id(wake.routine.first);
  request.set_routine_id(wake.routine.second);
  *request.mutable_scheduled_at() = wake.scheduled_at;
  request.set_workstation_id(workstation_id);
  request.set_history_id(history_id);
  return request;
}

std::optional<Clock::duration> ClaimRetryDelay(int failures, Clock::duration since_first_attempt) {
  if (failures < 1) failures = 1;
  std::chrono::seconds delay(2);
  for (int i = 1; i < failures && delay < std::chrono::seconds(30); ++i) delay *= 2;
  delay = std::min(delay, std::chrono::seconds(30));
  if (since_first_attempt + delay > std::chrono::minutes(2)) return std::nullopt;
  return delay;
}

}  // namespace rules::routines
