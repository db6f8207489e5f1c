#include "schemas/rules/routines/routine_list.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace rules::routines {
namespace {

::routines::v1::Routine ValidRoutine() {
  ::routines::v1::Routine routine;
  routine.set_title("Morning brief");
  routine.set_start_message("Brief me");
  routine.set_workstation_id("mac-1");
  routine.mutable_schedule()->set_time_zone("UTC");
  routine.mutable_schedule()->mutable_daily()->add_times()->set_hour(7);
  return routine;
}

TEST(RoutineListTest, EmptyArrayRemovesEveryRoutine) {
  auto routines = ParseRoutinesJson("[]");
  ASSERT_TRUE(routines.has_value());
  EXPECT_TRUE(routines->empty());
}

TEST(RoutineListTest, ParsesProtobufJson) {
  auto routines = ParseRoutinesJson(R"([
    {"id": "r1", "title": "Standup notes", "startMessage": "Summarise yesterday",
     "workstationId": "mac-1", "enabled": true, "missedRunPolicy": "MISSED_RUN_POLICY_SKIP",
     "mode": "ROUTINE_MODE_ORCHESTRATE",
     "schedule": {"timeZone": "Europe/Berlin", "varianceMinutes": 5,
                  "weekly": {"weekdays": ["WEEKDAY_MONDAY", 5],
                             "times": [{"hour": 9, "minute": 30}]}}},
    {"title": "Watch", "start_message": "Check", "schedule": {"interval": {"hours": 2}}}
  ])");
  ASSERT_TRUE(routines.has_value()) << routines.error().message();
  ASSERT_EQ(routines->size(), 2u);
  const auto& first = (*routines)[0];
  EXPECT_EQ(first.id(), "r1");
  EXPECT_TRUE(first.enabled());
  EXPECT_EQ(first.missed_run_policy(), ::routines::v1::MISSED_RUN_POLICY_SKIP);
  EXPECT_EQ(first.mode(), ::routines::v1::ROUTINE_MODE_ORCHESTRATE);
  ASSERT_EQ(first.schedule().weekly().weekdays_size(), 2);
  EXPECT_EQ(first.schedule().weekly().weekdays(1), ::routines::v1::WEEKDAY_FRIDAY);
  EXPECT_EQ(first.schedule().weekly().times(0).minute(), 30u);
  EXPECT_EQ(first.schedule().variance_minutes(), 5u);
  EXPECT_TRUE((*routines)[1].id().empty()) << "the server assigns it";
  EXPECT_EQ((*routines)[1].start_message(), "Check");
  EXPECT_EQ((*routines)[1].schedule().interval().hours(), 2u);
}

TEST(RoutineListTest, RefusesWhatIsNotAnArrayOfRoutines) {
  const char* inputs[] = {
      "",
      "{}",
      R"({"routines": []})",
      "[1]",
      R"(["routine"])",
      R"([{"title": "x", "unknownField": 1}])",
      R"([{"title": "x"}], "title": "injected")",
      "[{]",
  };
  for (const char* input : inputs) {
    EXPECT_FALSE(ParseRoutinesJson(input).has_value()) << input;
  }
  auto element = ParseRoutinesJson(R"([{"title": "ok"}, 3])");
  ASSERT_FALSE(element.has_value());
  EXPECT_EQ(element.error().message(), "routine 2 is not a JSON object");
}

TEST(RoutineListTest, EditorLimits) {
  EXPECT_TRUE(ValidateRoutine(ValidRoutine()).has_value());
  struct Case {
    void (*change)(::routines::v1::Routine&);
    std::string error;
  };
  const Case cases[] = {
      {[](auto& r) { r.set_title(std::string(101, 't')); },
       "the routine's title is longer than 100 characters"},
      {[](auto& r) { r.set_start_message(" "); }, "the routine needs a start message"},
      {[](auto& r) { r.set_start_message(std::string(4001, 's')); },
       "the routine's start message is longer than 4,000 characters"},
      {[](auto& r) { r.clear_workstation_id(); }, "the routine needs a Mac to run on"},
      {[](auto& r) { r.mutable_schedule()->set_variance_minutes(3); },
       "a variance of 3 minutes is not one of 0, 2, 5, 10, 15, 30 or 60"},
  };
  for (const Case& c : cases) {
    auto routine = ValidRoutine();
    c.change(routine);
    auto result = ValidateRoutine(routine);
    ASSERT_FALSE(result.has_value()) << c.error;
    EXPECT_EQ(result.error().message(), c.error);
  }
  auto title = ValidRoutine();
  std::string hundred;
  for (int i = 0; i < 100; ++i) hundred += "ü";
  title.set_title(hundred);
  EXPECT_TRUE(ValidateRoutine(title).has_value()) << "100 characters, 200 bytes";

  std::vector<::routines::v1::Routine> ten(10, ValidRoutine());
  EXPECT_TRUE(ValidateRoutines(ten).has_value());
  ten[4].clear_start_message();
  auto fifth = ValidateRoutines(ten);
  ASSERT_FALSE(fifth.has_value());
  EXPECT_EQ(fifth.error().message(), "routine 5: the routine needs a start message");
  std::vector<::routines::v1::Routine> eleven(11, ValidRoutine());
  auto many = ValidateRoutines(eleven);
  ASSERT_FALSE(many.has_value());
  EXPECT_EQ(many.error().message(), "a workflow has at most 10 routines, not 11");
}

TEST(RoutineListTest, FuzzSeedsParse) {
  for (const char* name : {"empty.json", "weekly.json", "interval.json"}) {
    std::ifstream file(std::string(ROUTINES_FUZZ_CORPUS) + "/" + name);
    ASSERT_TRUE(file) << name;
    std::stringstream text;
    text << file.rdbuf();
    auto routines = ParseRoutinesJson(text.str());
    ASSERT_TRUE(routines.has_value()) << name;
    EXPECT_TRUE(ValidateRoutines(*routines).has_value()) << name;
  }
}

}  // namespace
}  // namespace rules::routines
