#include "schemas/rules/routines/schedule.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <string>

#include <date/tz.h>
#include <fmt/format.h>

#include "base/go_format.h"

namespace rules::routines {

using ::routines::v1::LocalTime;
using ::routines::v1::RoutineSchedule;
using std::chrono::minutes;
using std::chrono::sys_seconds;

namespace {

constexpr std::array<std::uint32_t, 7> kVariances{0, 2, 5, 10, 15, 30, 60};
constexpr std::array<std::uint32_t, 5> kIntervalMinutes{5, 10, 15, 20, 30};
constexpr std::array<std::uint32_t, 7> kIntervalHours{1, 2, 3, 4, 6, 8, 12};
constexpr std::uint32_t kMinutesPerDay = 24 * 60;

template <std::size_t N>
bool OneOf(const std::array<std::uint32_t, N>& values, std::uint32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

base::Result<void> Invalid(std::string message) {
  return base::Fail(kInvalidSchedule, std::move(message));
}

base::Result<void> ValidateTimes(const google::protobuf::RepeatedPtrField<LocalTime>& times) {
  if (times.empty() || times.size() > 24) {
    return Invalid(fmt::format("a schedule needs 1 to 24 times of day, not {}", times.size()));
  }
  for (const LocalTime& time : times) {
    if (time.hour() > 23 || time.minute() > 59) {
      return Invalid(fmt::format("{}:{:02} is not a time of day", time.hour(), time.minute()));
    }
  }
  return {};
}

// The period of an interval schedule in minutes, 0 when it has none.
std::uint32_t IntervalMinutes(const ::routines::v1::IntervalRecurrence& interval) {
  switch (interval.period_case()) {
    case ::routines::v1::IntervalRecurrence::kMinutes:
      return interval.minutes();
    case ::routines::v1::IntervalRecurrence::kHours:
      return interval.hours() * 60;
    default:
      return 0;
  }
}

// The minutes after local midnight at which a schedule runs on `day`, sorted and each once.
std::vector<std::uint32_t> MinutesOn(const RoutineSchedule& schedule, date::local_days day) {
  std::vector<std::uint32_t> result;
  const auto add_times = [&](const google::protobuf::RepeatedPtrField<LocalTime>& times) {
    for (const LocalTime& time : times) result.push_back(time.hour() * 60 + time.minute());
  };
  switch (schedule.recurrence_case()) {
    case RoutineSchedule::kDaily:
      add_times(schedule.daily().times());
      break;
    case RoutineSchedule::kWeekly: {
      const unsigned iso = date::weekday(day).iso_encoding();  // Monday 1 ... Sunday 7
      const auto& weekdays = schedule.weekly().weekdays();
      if (std::find(weekdays.begin(), weekdays.end(), static_cast<int>(iso)) != weekdays.end()) {
        add_times(schedule.weekly().times());
      }
      break;
    }
    case RoutineSchedule::kMonthly: {
      const date::year_month_day ymd(day);
      const unsigned last = static_cast<unsigned>(
          date::year_month_day_last(ymd.year(), ymd.month() / date::last).day());
      const unsigned today = static_cast<unsigned>(ymd.day());
      const auto& days = schedule.monthly().days();
      if (std::any_of(days.begin(), days.end(),
                      [&](std::uint32_t d) { return std::min<unsigned>(d, last) == today; })) {
        add_times(schedule.monthly().times());
      }
      break;
    }
    case RoutineSchedule::kInterval: {
      const std::uint32_t period = IntervalMinutes(schedule.interval());
      for (std::uint32_t at = 0; period > 0 && at < kMinutesPerDay; at += period) {
        result.push_back(at);
      }
      break;
    }
    default:
      break;
  }
  std::sort(result.begin(), result.end());
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

// The earliest run on `day` strictly after `after`.
std::optional<sys_seconds> FirstRunOn(const RoutineSchedule& schedule, const date::time_zone& zone,
                                      date::local_days day, sys_seconds after) {
  std::optional<sys_seconds> best;
  for (const std::uint32_t minute : MinutesOn(schedule, day)) {
    const date::local_seconds local = day + minutes(minute);
    const sys_seconds at = zone.to_sys(local, date::choose::earliest);
    if (at > after && (!best || at < *best)) best = at;
  }
  return best;
}

}  // namespace

base::Result<const date::time_zone*> LoadTimeZone(std::string_view name) {
  if (name.empty()) return base::Fail("the schedule has no time zone");
  try {
    return date::locate_zone(std::string(name));
  } catch (const std::exception&) {
    return base::Fail(fmt::format("unknown time zone {}", base::Quote(name)));
  }
}

const date::time_zone* TimeZoneOr(std::string_view name, const date::time_zone* local) {
  auto zone = LoadTimeZone(name);
  return zone ? *zone : local;
}

base::Result<void> ValidateSchedule(const RoutineSchedule& schedule) {
  if (!OneOf(kVariances, schedule.variance_minutes())) {
    return Invalid(fmt::format("a variance of {} minutes is not one of 0, 2, 5, 10, 15, 30 or 60",
                               schedule.variance_minutes()));
  }
  switch (schedule.recurrence_case()) {
    case RoutineSchedule::kDaily:
      if (auto times = ValidateTimes(schedule.daily().times()); !times) return times;
      break;
    case RoutineSchedule::kWeekly: {
      const auto& weekdays = schedule.weekly().weekdays();
      if (weekdays.empty()) return Invalid("a weekly schedule needs at least one weekday");
      for (const int weekday : weekdays) {
        if (weekday < 1 || weekday > 7) {
          return Invalid(fmt::format("{} is not a day of the week", weekday));
        }
      }
      if (auto times = ValidateTimes(schedule.weekly().times()); !times) return times;
      break;
    }
    case RoutineSchedule::kMonthly: {
      const auto& days = schedule.monthly().days();
      if (days.empty()) return Invalid("a monthly schedule needs at least one day of the month");
      for (const std::uint32_t day : days) {
        if (day < 1 || day > 31) {
          return Invalid(fmt::format("{} is not a day of the month from 1 to 31", day));
        }
      }
      if (auto times = ValidateTimes(schedule.monthly().times()); !times) return times;
      break;
    }
    case RoutineSchedule::kInterval: {
      const auto& interval = schedule.interval();
      if (interval.period_case() == ::routines::v1::IntervalRecurrence::kMinutes &&
          !OneOf(kIntervalMinutes, interval.minutes())) {
        return Invalid(fmt::format("an interval of {} minutes is not one of 5, 10, 15, 20 or 30",
                                   interval.minutes()));
      }
      if (interval.period_case() == ::routines::v1::IntervalRecurrence::kHours &&
          !OneOf(kIntervalHours, interval.hours())) {
        return Invalid(fmt::format("an interval of {} hours is not one of 1, 2, 3, 4, 6, 8 or 12",
                                   interval.hours()));
      }
      const std::uint32_t period = IntervalMinutes(interval);
      if (period == 0) return Invalid("an interval schedule needs minutes or hours");
      if (2 * schedule.variance_minutes() >= period) {
        return Invalid(fmt::format(
            "a variance of {} minutes is too large for an interval of {} minutes: twice the "
            "variance must be less than the interval",
            schedule.variance_minutes(), period));
      }
      break;
    }
    default:
      return Invalid("the schedule has no recurrence: daily, weekly, monthly or interval");
  }
  if (auto zone = LoadTimeZone(schedule.time_zone()); !zone) {
    return base::Fail(kInvalidSchedule, zone.error().message());
  }
  return {};
}

base::Result<sys_seconds> NextRunAfter(const RoutineSchedule& schedule, const date::time_zone* zone,
                                       sys_seconds after) {
  if (auto valid = ValidateSchedule(schedule); !valid) return std::unexpected(valid.error());
  if (zone == nullptr) return base::Fail("no time zone to read the schedule in");
  // Start a day early: the local date of `after` may lag behind a run's.
  const date::local_days first = date::floor<date::days>(zone->to_local(after)) - date::days(1);
  // A valid schedule runs at least once in any 31 days; a change of clock may reorder the
  // instants of neighbouring days, so the day after a hit is looked at too.
  for (int offset = 0; offset < 64; ++offset) {
    const date::local_days day = first + date::days(offset);
    auto run = FirstRunOn(schedule, *zone, day, after);
    if (!run) continue;
    if (auto next_day = FirstRunOn(schedule, *zone, day + date::days(1), after);
        next_day && *next_day < *run) {
      run = next_day;
    }
    return *run;
  }
  return base::Fail("the schedule has no run time");
}

base::Result<std::vector<sys_seconds>> NextRuns(const RoutineSchedule& schedule,
                                                const date::time_zone* zone, sys_seconds after,
                                                std::size_t count) {
  std::vector<sys_seconds> runs;
  while (runs.size() < count) {
    auto next = NextRunAfter(schedule, zone, runs.empty() ? after : runs.back());
    if (!next) return std::unexpected(next.error());
    runs.push_back(*next);
  }
  return runs;
}

}  // namespace rules::routines
