#include "schemas/rules/routines/runs.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

namespace rules::routines {
namespace {

using ::routines::v1::RoutineRunState;

::workflows::v1::Workflow SampleWorkflow() {
  ::workflows::v1::Workflow workflow;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(
      R"pb(
        first_step_id: "start"
        steps { id: "start" need_user_input: true }
        routines { id: "plain" start_message: "Summarise the inbox" }
        routines { id: "blank" start_message: " \n\t" }
        routines { id: "doc" start_message: "Go" instructions_document_id: "d1" }
      )pb",
      &workflow));
  return workflow;
}

base::Result<std::string> NoDocuments(std::string_view) {
  ADD_FAILURE() << "no document should be read";
  return base::Fail("unexpected");
}

TEST(RunsTest, ModeAndFinalStates) {
  ::routines::v1::Routine routine;
  EXPECT_EQ(EffectiveMode(routine), ::routines::v1::ROUTINE_MODE_REPLY);
  routine.set_mode(::routines::v1::ROUTINE_MODE_ORCHESTRATE);
  EXPECT_EQ(EffectiveMode(routine), ::routines::v1::ROUTINE_MODE_ORCHESTRATE);

  for (int state = 0; state <= 7; ++state) {
    const bool final = state >= 3;
    EXPECT_EQ(IsFinalState(static_cast<RoutineRunState>(state)), final) << state;
  }
}

TEST(RunsTest, CheckRoutineRunReasons) {
  const auto workflow = SampleWorkflow();
  auto plain = CheckRoutineRun(workflow, "plain", NoDocuments);
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ((*plain)->id(), "plain");

  const auto reason = [&](std::string_view id, const ::workflows::v1::Workflow& flow,
                          const DocumentReader& read) {
    auto result = CheckRoutineRun(flow, id, read);
    return result ? std::string() : result.error().message();
  };
  EXPECT_EQ(reason("gone", workflow, NoDocuments), "The routine was removed from the workflow");
  EXPECT_EQ(reason("", workflow, NoDocuments), "The routine was removed from the workflow");
  EXPECT_EQ(reason("blank", workflow, NoDocuments), "The routine has no start message");

  auto no_input = workflow;
  no_input.mutable_steps(0)->set_need_user_input(false);
  EXPECT_EQ(reason("plain", no_input, NoDocuments),
            "The workflow's first step does not take a message, so it cannot run a routine");
  auto no_first = workflow;
  no_first.set_first_step_id("missing");
  EXPECT_EQ(reason("plain", no_first, NoDocuments),
            "The workflow's first step does not take a message, so it cannot run a routine");

  const auto content = [](std::string text) {
    return [text](std::string_view id) -> base::Result<std::string> {
      EXPECT_EQ(id, "d1");
      return text;
    };
  };
  EXPECT_EQ(reason("doc", workflow, content("Be brief.")), "");
  EXPECT_EQ(reason("doc", workflow, content("  \n")),
            "The routine's instructions document is empty or was removed");
  EXPECT_EQ(reason("doc", workflow,
                   [](std::string_view) -> base::Result<std::string> {
                     return base::Fail("rpc error: unavailable");
                   }),
            "The routine's instructions document could not be read: rpc error: unavailable");
}

TEST(RunsTest, FailureMessages) {
  EXPECT_EQ(RunFailureMessage("model refused\nstack trace..."), "model refused");
  EXPECT_EQ(RunFailureMessage("windows line\r\nmore"), "windows line");
  const std::string exact(200, 'x');
  EXPECT_EQ(RunFailureMessage(exact), exact);
  const std::string longer = std::string(199, 'y') + "é" + "tail";
  EXPECT_EQ(RunFailureMessage(longer), std::string(199, 'y') + "…");
  std::string wide;
  for (int i = 0; i < 250; ++i) wide += "é";
  const std::string cut = RunFailureMessage(wide);
  EXPECT_EQ(cut.substr(cut.size() - 3), "…");
  EXPECT_EQ(cut.size(), 199u * 2 + 3) << "never cuts a character in two";

  EXPECT_EQ(StartFailureMessage(std::string(250, 'z')), std::string(200, 'z'));
  EXPECT_EQ(StartFailureMessage("short\nerror"), "short\nerror");
}

TEST(RunsTest, EachChangeIsReportedOnceAndNothingAfterTheEnd) {
  using namespace ::routines::v1;
  RunStateReporter reporter;
  EXPECT_EQ(reporter.Next(ROUTINE_RUN_STATE_BLOCKED), ROUTINE_RUN_STATE_BLOCKED);
  EXPECT_EQ(reporter.Next(ROUTINE_RUN_STATE_BLOCKED), std::nullopt);
  EXPECT_EQ(reporter.Next(ROUTINE_RUN_STATE_RUNNING), ROUTINE_RUN_STATE_RUNNING);
  EXPECT_EQ(reporter.Next(ROUTINE_RUN_STATE_BLOCKED), ROUTINE_RUN_STATE_BLOCKED);
  EXPECT_FALSE(reporter.ended());
  EXPECT_EQ(reporter.Next(ROUTINE_RUN_STATE_FINISHED), ROUTINE_RUN_STATE_FINISHED);
  EXPECT_TRUE(reporter.ended());
  EXPECT_EQ(reporter.Next(ROUTINE_RUN_STATE_FAILED), std::nullopt);
  EXPECT_EQ(reporter.Next(ROUTINE_RUN_STATE_RUNNING), std::nullopt);

  EXPECT_EQ(ReportFailedNotice("run-3", ROUTINE_RUN_STATE_FAILED, "deadline exceeded"),
            "Failed to report routine run run-3 as ROUTINE_RUN_STATE_FAILED: deadline exceeded");
}

TEST(RunsTest, OneAlertPerRunAndNoneAfterTheEnd) {
  RunAlertGate gate;
  EXPECT_TRUE(gate.Check(false).has_value());
  auto ended = gate.Check(true);
  ASSERT_FALSE(ended.has_value());
  EXPECT_EQ(ended.error().message(), "the routine run has ended");
  gate.Posted("thread-5");
  auto second = gate.Check(false);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error().message(),
            "this run already posted its alert (inbox thread thread-5); a run posts one alert");
}

}  // namespace
}  // namespace rules::routines
