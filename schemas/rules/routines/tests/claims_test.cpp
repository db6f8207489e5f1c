#include "schemas/rules/routines/claims.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include "schemas/rules/routines/time.h"

namespace rules::routines {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

Clock::time_point At(std::int64_t seconds_since_epoch) {
  return Clock::time_point(seconds(seconds_since_epoch));
}

google::protobuf::Timestamp Stamp(std::int64_t seconds_since_epoch) {
  google::protobuf::Timestamp timestamp;
  timestamp.set_seconds(seconds_since_epoch);
  return timestamp;
}

::routines::v1::RoutineStatus Row(const std::string& workflow, const std::string& routine,
                                  std::optional<std::int64_t> next_run_at) {
  ::routines::v1::RoutineStatus row;
  row.set_workflow_id(workflow);
  row.mutable_routine()->set_id(routine);
  if (next_run_at) *row.mutable_next_run_at() = Stamp(*next_run_at);
  return row;
}

TEST(ClaimsTest, ClockOffsetUsesTheMidpointOfTheCall) {
  // Sent at 1000 s, answered at 1002 s; the server said 1031 s at the midpoint 1001 s.
  const auto offset = ClockOffset(At(1000), At(1002), Stamp(1031));
  EXPECT_EQ(offset, seconds(30));
  EXPECT_EQ(LocalTimeOf(Stamp(2000), offset), At(1970));
  EXPECT_EQ(ClockOffset(At(1000), At(1000), Stamp(990)), -seconds(10));
}

TEST(ClaimsTest, TheSchedulerWakesOneSecondAfterTheEarliestRun) {
  RoutineTable table;
  google::protobuf::RepeatedPtrField<::routines::v1::RoutineStatus> rows;
  *rows.Add() = Row("w1", "r1", 5000);
  *rows.Add() = Row("w1", "r2", std::nullopt);  // no run coming: no timer
  *rows.Add() = Row("w2", "r1", 4000);
  table.Replace(rows);
  EXPECT_EQ(table.size(), 3u);

  auto wake = table.NextWake(seconds(100));  // the server runs 100 s ahead
  ASSERT_TRUE(wake.has_value());
  EXPECT_EQ(wake->routine, RoutineKey("w2", "r1"));
  EXPECT_EQ(wake->scheduled_at.seconds(), 4000);
  EXPECT_EQ(wake->at, At(3901));

  const auto request = ClaimRequest(*wake, "mac-1", "history-9");
  EXPECT_EQ(request.workflow_id(), "w2");
  EXPECT_EQ(request.routine_id(), "r1");
  EXPECT_EQ(request.scheduled_at().seconds(), 4000);
  EXPECT_EQ(request.workstation_id(), "mac-1");
  EXPECT_EQ(request.history_id(), "history-9");

  RoutineTable empty;
  EXPECT_FALSE(empty.NextWake(seconds(0)).has_value());
}

TEST(ClaimsTest, AnswersUpdateTheRow) {
  RoutineTable table;
  google::protobuf::RepeatedPtrField<::routines::v1::RoutineStatus> rows;
  *rows.Add() = Row("w", "r", 4000);
  *rows.Add() = Row("w", "other", 9000);
  table.Replace(rows);
  const RoutineKey key("w", "r");

  ::routines::v1::ClaimRoutineRunResponse granted;
  granted.set_granted(true);
  granted.mutable_run()->set_id("run-1");
  *granted.mutable_next_run_at() = Stamp(7600);
  table.Apply(key, granted);
  EXPECT_EQ(table.Find(key)->next_run_at().seconds(), 7600);
  EXPECT_EQ(table.Find(key)->last_run().id(), "run-1");

  // A refusal without `next_run_at` clears the next run and keeps the latest run.
  ::routines::v1::ClaimRoutineRunResponse refused;
  refused.set_refusal(::routines::v1::CLAIM_ROUTINE_RUN_REFUSAL_ALREADY_CLAIMED);
  table.Apply(key, refused);
  EXPECT_FALSE(table.Find(key)->has_next_run_at());
  EXPECT_EQ(table.Find(key)->last_run().id(), "run-1");
  EXPECT_EQ(table.NextWake(seconds(0))->routine, RoutineKey("w", "other"));

  ::routines::v1::ClaimRoutineRunResponse gone;
  gone.set_refusal(::routines::v1::CLAIM_ROUTINE_RUN_REFUSAL_GONE);
  table.Apply(key, gone);
  EXPECT_EQ(table.Find(key), nullptr);
  EXPECT_EQ(table.size(), 1u);

  table.ClearNextRun(RoutineKey("w", "other"));
  EXPECT_FALSE(table.NextWake(seconds(0)).has_value());

  // A check-in replaces the whole table.
  google::protobuf::RepeatedPtrField<::routines::v1::RoutineStatus> fresh;
  *fresh.Add() = Row("w", "r", 8000);
  table.Replace(fresh);
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.Find(RoutineKey("w", "other")), nullptr);
}

TEST(ClaimsTest, RetriesDoubleUpToThirtySecondsForTwoMinutes) {
  struct Case {
    int failures;
    Clock::duration elapsed;
    std::optional<Clock::duration> delay;
  };
  const Case cases[] = {
      {1, seconds(0), seconds(2)},    {2, seconds(2), seconds(4)},
      {3, seconds(6), seconds(8)},    {4, seconds(14), seconds(16)},
      {5, seconds(30), seconds(30)},  {6, seconds(60), seconds(30)},
      {7, seconds(90), seconds(30)},  {8, seconds(120), std::nullopt},
      {8, seconds(91), std::nullopt}, {40, seconds(10), seconds(30)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClaimRetryDelay(c.failures, c.elapsed), c.delay) << c.failures;
  }
}

TEST(TimeTest, TimestampsRoundTripAndHostileValuesClamp) {
  const auto time = Clock::time_point(seconds(1'700'000'000) + milliseconds(250));
  const auto timestamp = ToTimestamp(time);
  EXPECT_EQ(timestamp.seconds(), 1'700'000'000);
  EXPECT_EQ(timestamp.nanos(), 250'000'000);
  EXPECT_EQ(ToClock(timestamp), time);
  EXPECT_LT(ToClock(Stamp(INT64_MIN)), ToClock(Stamp(0)));
  EXPECT_GT(ToClock(Stamp(INT64_MAX)), ToClock(Stamp(0)));
  EXPECT_EQ(ToTimestamp(std::chrono::sys_seconds(seconds(-5))).seconds(), -5);
}

}  // namespace
}  // namespace rules::routines
