#include "schemas/rules/routines/schedule.h"

#include <date/date.h>
#include <date/tz.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

namespace rules::routines {
namespace {

using ::routines::v1::RoutineSchedule;
using std::chrono::sys_seconds;

RoutineSchedule Parse(const std::string& text) {
  RoutineSchedule schedule;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &schedule)) << text;
  return schedule;
}

// "2024-03-10 07:00:00" in UTC.
sys_seconds Utc(const std::string& text) {
  std::istringstream in(text);
  sys_seconds time;
  in >> date::parse("%F %T", time);
  EXPECT_FALSE(in.fail()) << text;
  return time;
}

std::string Format(sys_seconds time) { return date::format("%F %T", time); }

std::vector<std::string> Runs(const RoutineSchedule& schedule, const std::string& after,
                              std::size_t count) {
  auto zone = LoadTimeZone(schedule.time_zone());
  EXPECT_TRUE(zone.has_value());
  auto runs = NextRuns(schedule, *zone, Utc(after), count);
  EXPECT_TRUE(runs.has_value()) << (runs ? "" : runs.error().message());
  std::vector<std::string> texts;
  if (runs) {
    for (sys_seconds run : *runs) texts.push_back(Format(run));
  }
  return texts;
}

TEST(ScheduleTest, DailyTimesInTheZoneWithEqualTimesOnce) {
  const auto schedule = Parse(R"pb(
    time_zone: "Europe/Berlin"
    daily {
      times { hour: 18 minute: 0 }
      times { hour: 9 minute: 30 }
      times { hour: 9 minute: 30 }
    }
  )pb");
  // Berlin is UTC+1 in January.
  EXPECT_EQ(Runs(schedule, "2024-01-15 08:00:00", 4),
            (std::vector<std::string>{"2024-01-15 08:30:00", "2024-01-15 17:00:00",
                                      "2024-01-16 08:30:00", "2024-01-16 17:00:00"}));
  // Strictly after: a run exactly at `after` is not the next one.
  EXPECT_EQ(Runs(schedule, "2024-01-15 08:30:00", 1),
            (std::vector<std::string>{"2024-01-15 17:00:00"}));
}

TEST(ScheduleTest, WeeklyOnTheGivenWeekdays) {
  const auto schedule = Parse(R"pb(
    time_zone: "America/New_York"
    weekly {
      weekdays: WEEKDAY_MONDAY
      weekdays: WEEKDAY_SUNDAY
      times { hour: 7 }
    }
  )pb");
  // 2024-06-05 is a Wednesday; New York is UTC-4 in June.
  EXPECT_EQ(Runs(schedule, "2024-06-05 12:00:00", 3),
            (std::vector<std::string>{"2024-06-09 11:00:00", "2024-06-10 11:00:00",
                                      "2024-06-16 11:00:00"}));
}

TEST(ScheduleTest, MonthlyDaysThatAMonthLacksRunOnItsLastDay) {
  const auto schedule = Parse(R"pb(
    time_zone: "UTC"
    monthly {
      days: 31
      days: 30
      times { hour: 8 }
    }
  )pb");
  EXPECT_EQ(Runs(schedule, "2024-01-31 09:00:00", 5),
            (std::vector<std::string>{
                "2024-02-29 08:00:00",  // leap year: both days fall on the 29th, one run
                "2024-03-30 08:00:00", "2024-03-31 08:00:00",
                "2024-04-30 08:00:00",  // 30 days: both on the 30th
                "2024-05-30 08:00:00"}));
  EXPECT_EQ(Runs(Parse(R"pb(time_zone: "UTC"
                            monthly {
                              days: 31
                              times { hour: 0 }
                            })pb"),
                 "2023-02-01 00:00:00", 1),
            (std::vector<std::string>{"2023-02-28 00:00:00"}));
}

TEST(ScheduleTest, IntervalsCountFromLocalMidnight) {
  const auto schedule = Parse(R"pb(
    time_zone: "Asia/Kolkata"
    interval { minutes: 30 }
  )pb");
  // Kolkata is UTC+5:30, so local :00 and :30 are UTC :30 and :00.
  EXPECT_EQ(Runs(schedule, "2024-05-01 10:10:00", 3),
            (std::vector<std::string>{"2024-05-01 10:30:00", "2024-05-01 11:00:00",
                                      "2024-05-01 11:30:00"}));
  const auto hours = Parse(R"pb(
    time_zone: "Europe/London"
    interval { hours: 8 }
  )pb");
  EXPECT_EQ(Runs(hours, "2024-01-10 09:00:00", 3),
            (std::vector<std::string>{"2024-01-10 16:00:00", "2024-01-11 00:00:00",
                                      "2024-01-11 08:00:00"}));
}

TEST(ScheduleTest, ClockChanges) {
  const auto daily = [](int hour, int minute) {
    RoutineSchedule schedule;
    schedule.set_time_zone("America/New_York");
    auto* time = schedule.mutable_daily()->add_times();
    time->set_hour(hour);
    time->set_minute(minute);
    return schedule;
  };
  // 2024-03-10: 02:00 EST becomes 03:00 EDT; 02:30 does not exist and runs at the change.
  EXPECT_EQ(Runs(daily(2, 30), "2024-03-09 12:00:00", 3),
            (std::vector<std::string>{"2024-03-10 07:00:00", "2024-03-11 06:30:00",
                                      "2024-03-12 06:30:00"}));
  // 2024-11-03: 02:00 EDT becomes 01:00 EST; 01:30 occurs twice and runs once, at the first.
  EXPECT_EQ(Runs(daily(1, 30), "2024-11-02 12:00:00", 2),
            (std::vector<std::string>{"2024-11-03 05:30:00", "2024-11-04 06:30:00"}));
  // An hourly interval across the fall-back day: local 01:00 once, then 02:00 EST.
  RoutineSchedule hourly;
  hourly.set_time_zone("America/New_York");
  hourly.mutable_interval()->set_hours(1);
  EXPECT_EQ(Runs(hourly, "2024-11-03 04:30:00", 3),
            (std::vector<std::string>{"2024-11-03 05:00:00", "2024-11-03 07:00:00",
                                      "2024-11-03 08:00:00"}));
}

TEST(ScheduleTest, Validation) {
  struct Case {
    std::string schedule;
    std::string error;  // empty when valid
  };
  const Case cases[] = {
      {R"pb(time_zone: "UTC"
            daily { times { hour: 23 minute: 59 } })pb",
       ""},
      {R"pb(time_zone: "UTC")pb",
       "the schedule has no recurrence: daily, weekly, monthly or interval"},
      {R"pb(time_zone: "UTC"
            daily {})pb",
       "a schedule needs 1 to 24 times of day, not 0"},
      {R"pb(time_zone: "UTC"
            daily { times { hour: 24 } })pb",
       "24:00 is not a time of day"},
      {R"pb(time_zone: "UTC"
            daily { times { hour: 1 minute: 60 } })pb",
       "1:60 is not a time of day"},
      {R"pb(time_zone: "UTC"
            weekly { times { hour: 1 } })pb",
       "a weekly schedule needs at least one weekday"},
      {R"pb(time_zone: "UTC"
            weekly {
              weekdays: 8
              times { hour: 1 }
            })pb",
       "8 is not a day of the week"},
      {R"pb(time_zone: "UTC"
            weekly {
              weekdays: WEEKDAY_UNSPECIFIED
              times { hour: 1 }
            })pb",
       "0 is not a day of the week"},
      {R"pb(time_zone: "UTC"
            monthly { times { hour: 1 } })pb",
       "a monthly schedule needs at least one day of the month"},
      {R"pb(time_zone: "UTC"
            monthly {
              days: 0
              times { hour: 1 }
            })pb",
       "0 is not a day of the month from 1 to 31"},
      {R"pb(time_zone: "UTC"
            monthly {
              days: 32
              times { hour: 1 }
            })pb",
       "32 is not a day of the month from 1 to 31"},
      {R"pb(time_zone: "UTC"
            interval {})pb",
       "an interval schedule needs minutes or hours"},
      {R"pb(time_zone: "UTC"
            interval { minutes: 45 })pb",
       "an interval of 45 minutes is not one of 5, 10, 15, 20 or 30"},
      {R"pb(time_zone: "UTC"
            interval { hours: 5 })pb",
       "an interval of 5 hours is not one of 1, 2, 3, 4, 6, 8 or 12"},
      {R"pb(time_zone: "UTC"
            interval { hours: 12 }
            variance_minutes: 60)pb",
       ""},
      {R"pb(time_zone: "UTC"
            interval { minutes: 30 }
            variance_minutes: 10)pb",
       ""},
      {R"pb(time_zone: "UTC"
            interval { minutes: 30 }
            variance_minutes: 15)pb",
       "a variance of 15 minutes is too large for an interval of 30 minutes: twice the variance "
       "must be less than the interval"},
      {R"pb(time_zone: "UTC"
            daily { times {} }
            variance_minutes: 7)pb",
       "a variance of 7 minutes is not one of 0, 2, 5, 10, 15, 30 or 60"},
      {R"pb(time_zone: "Mars/Olympus"
            daily { times {} })pb",
       "unknown time zone \"Mars/Olympus\""},
      {R"pb(time_zone: "../zoneinfo/UTC"
            daily { times {} })pb",
       "unknown time zone \"../zoneinfo/UTC\""},
      {R"pb(daily { times {} })pb", "the schedule has no time zone"},
  };
  for (const Case& c : cases) {
    auto result = ValidateSchedule(Parse(c.schedule));
    if (c.error.empty()) {
      EXPECT_TRUE(result.has_value()) << c.schedule << ": " << result.error().message();
    } else {
      ASSERT_FALSE(result.has_value()) << c.schedule;
      EXPECT_EQ(result.error().message(), c.error);
      EXPECT_TRUE(result.error().Is(kInvalidSchedule));
    }
  }
}

TEST(ScheduleTest, AnInvalidScheduleHasNoNextRun) {
  auto zone = LoadTimeZone("UTC");
  ASSERT_TRUE(zone.has_value());
  EXPECT_FALSE(NextRunAfter(Parse(R"pb(time_zone: "UTC")pb"), *zone, Utc("2024-01-01 00:00:00"))
                   .has_value());
}

TEST(ScheduleTest, AZoneThatDoesNotLoadFallsBackToTheLocalOne) {
  auto local = LoadTimeZone("Europe/Paris");
  ASSERT_TRUE(local.has_value());
  EXPECT_EQ(TimeZoneOr("Nowhere/Else", *local), *local);
  EXPECT_EQ(TimeZoneOr("", *local), *local);
  EXPECT_EQ(TimeZoneOr("Asia/Tokyo", *local)->name(), "Asia/Tokyo");
}

}  // namespace
}  // namespace rules::routines
