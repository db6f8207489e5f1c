#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "routines/v1/routines_api.pb.h"

namespace rules::routines {

// The scheduler's side of claiming routine runs: the server's clock, the table of its Mac's
// routines, when to wake and claim, and how to retry a claim call that failed.

using Clock = std::chrono::system_clock;

// The Mac's clock offset from a reply's `server_time`: the server's time minus the midpoint
// between sending the request and receiving the reply.
Clock::duration ClockOffset(Clock::time_point sent, Clock::time_point received,
                            const google::protobuf::Timestamp& server_time);

// A server time as a time on the Mac's clock.
Clock::time_point LocalTimeOf(const google::protobuf::Timestamp& server_time,
                              Clock::duration offset);

// A routine of the table: its workflow id and its id.
using RoutineKey = std::pair<std::string, std::string>;

// The next run the scheduler waits for.
struct Wake {
  RoutineKey routine;
  google::protobuf::Timestamp scheduled_at;  // the run's time on the server's clock
  Clock::time_point at;                      // when to claim it, on the Mac's clock
};

// The status rows of the routines that this Mac runs, keyed by workflow id and routine id.
class RoutineTable {
 public:
  // A check-in or a status list for this Mac replaces the whole table.
  void Replace(const google::protobuf::RepeatedPtrField<::routines::v1::RoutineStatus>& rows);

  // Applies a claim's answer, granted or refused: gone routines leave the table; otherwise a
  // present `next_run_at` becomes the next run time and an absent one clears it, and a present
  // `run` becomes the latest run.
  void Apply(const RoutineKey& routine, const ::routines::v1::ClaimRoutineRunResponse& answer);

  // After giving up a claim: the routine has no next run until the table is read again.
  void ClearNextRun(const RoutineKey& routine);

  const ::routines::v1::RoutineStatus* Find(const RoutineKey& routine) const;
  std::size_t size() const { return rows_.size(); }

  // The earliest `next_run_at` among the rows, to be claimed one second after it on the Mac's
  // clock; nothing when no row has a run coming.
  std::optional<Wake> NextWake(Clock::duration offset) const;

 private:
  std::map<RoutineKey, ::routines::v1::RoutineStatus> rows_;
};

// The claim of the run of `wake`, by this Mac, for a session under `history_id`.
::routines::v1::ClaimRoutineRunRequest ClaimRequest(const Wake& wake,
                                                    const std::string& workstation_id,
                                                    const std::string& history_id);

// A failed read of the routines is tried again after this.
inline constexpr std::chrono::minutes kReadRetryDelay{1};

// The wait before retrying a claim call that failed (an error, not a refusal) for the
// `failures`-th time: 2 seconds, doubling up to 30 seconds. Nothing once the retries would go on
// past 2 minutes after the first attempt: the Mac gives the run up.
std::optional<Clock::duration> ClaimRetryDelay(int failures, Clock::duration since_first_attempt);

}  // namespace rules::routines
