#pragma once

#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "routines/v1/routines_types.pb.h"

namespace date {
class time_zone;
}

namespace rules::routines {

// Routine schedules: which schedules are valid, and when a schedule runs next. Times, weekdays,
// days of the month and midnight are read in the schedule's IANA time zone.

inline constexpr base::ErrorKind kInvalidSchedule{"invalid routine schedule"};

// The zone of an IANA name, from the system's time-zone database.
base::Result<const date::time_zone*> LoadTimeZone(std::string_view name);

// The zone of `name`, or `local` (the Mac's own zone) when it cannot be loaded: how a run's
// scheduled time is shown.
const date::time_zone* TimeZoneOr(std::string_view name, const date::time_zone* local);

// Checks a schedule: exactly one recurrence; 1 to 24 valid times of day; for weekly at least one
// weekday, for monthly at least one day from 1 to 31; an interval of 5, 10, 15, 20 or 30 minutes
// or 1, 2, 3, 4, 6, 8 or 12 hours; a variance of 0, 2, 5, 10, 15, 30 or 60 minutes, twice of
// which is less than an interval's period; and a time zone that loads.
base::Result<void> ValidateSchedule(const ::routines::v1::RoutineSchedule& schedule);

// The first run time of a valid schedule strictly after `after`, before any variance (which the
// server applies). A monthly day that a month lacks runs on its last day; equal times make one
// run; an interval counts from local midnight. A local time that a clock change skips runs at
// the change; one that occurs twice runs at its first occurrence.
base::Result<std::chrono::sys_seconds> NextRunAfter(const ::routines::v1::RoutineSchedule& schedule,
                                                    const date::time_zone* zone,
                                                    std::chrono::sys_seconds after);

// The next `count` run times after `after`, in order.
base::Result<std::vector<std::chrono::sys_seconds>> NextRuns(
    const ::routines::v1::RoutineSchedule& schedule, const date::time_zone* zone,
    std::chrono::sys_seconds after, std::size_t count);

}  // namespace rules::routines
