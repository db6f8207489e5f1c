#include "schemas/rules/live/session_ref.h"

#include <gtest/gtest.h>

namespace rules::live {
namespace {

using namespace pubsub::v1;

AttendanceResponseIntent Answer(DeviceType type, std::string history_id, VirirSessionKind kind) {
  AttendanceResponseIntent answer;
  answer.mutable_user()->set_device_type(type);
  answer.set_history_id(std::move(history_id));
  answer.set_session_kind(kind);
  return answer;
}

TEST(SessionRef, FormedByEachAgent) {
  const SessionRef workflow = WorkflowSessionRef("01JH", "wf-1");
  EXPECT_EQ(workflow.kind(), VIRIR_SESSION_KIND_WORKFLOW);
  EXPECT_EQ(workflow.workflow_id(), "wf-1");
  EXPECT_EQ(workflow.thread_id(), "");
  const SessionRef thread = CodingThreadSessionRef("01JH", "01JT");
  EXPECT_EQ(thread.kind(), VIRIR_SESSION_KIND_DIRECT_CODING);
  EXPECT_EQ(SessionRefToJson(thread).value(),
            R"({"kind":"VIRIR_SESSION_KIND_DIRECT_CODING","historyId":"01JH","threadId":"01JT"})");
}

TEST(SessionRef, BuiltFromRollCallAnswersOfAgents) {
  std::vector<AttendanceResponseIntent> answers;
  // A device that happens to carry the history id does not count.
  answers.push_back(Answer(DEVICE_TYPE_WORKSTATION, "h-code", VIRIR_SESSION_KIND_WORKFLOW));
  auto coding = Answer(DEVICE_TYPE_VIRIR, "h-code", VIRIR_SESSION_KIND_DIRECT_CODING);
  auto* item = coding.add_session_history_items();
  item->set_id("thread-7");
  item->mutable_coding_thread();
  answers.push_back(coding);
  // An unknown kind is taken as a workflow session.
  auto workflow = Answer(DEVICE_TYPE_VIRIR, "h-flow", static_cast<VirirSessionKind>(9));
  workflow.mutable_workflow_session_summary()->set_workflow_id("wf-3");
  answers.push_back(workflow);

  const auto code_ref = SessionRefFromAnswers(answers, "h-code");
  ASSERT_TRUE(code_ref);
  EXPECT_EQ(code_ref->kind(), VIRIR_SESSION_KIND_DIRECT_CODING);
  EXPECT_EQ(code_ref->thread_id(), "thread-7");

  const auto flow_ref = SessionRefFromAnswers(answers, "h-flow");
  ASSERT_TRUE(flow_ref);
  EXPECT_EQ(flow_ref->kind(), VIRIR_SESSION_KIND_WORKFLOW);
  EXPECT_EQ(flow_ref->workflow_id(), "wf-3");

  EXPECT_FALSE(SessionRefFromAnswers(answers, "h-none"));
  EXPECT_FALSE(SessionRefFromAnswers(answers, ""));
}

TEST(SessionRefVariable, Reading) {
  EXPECT_FALSE(ReadSessionRefVariable(std::nullopt).session);
  const auto empty = ReadSessionRefVariable("");
  EXPECT_FALSE(empty.session);
  EXPECT_EQ(empty.warning, "") << "empty counts as unset";

  const auto ok = ReadSessionRefVariable(
      R"( {"kind": "VIRIR_SESSION_KIND_DIRECT_CODING", "historyId": "01JH", "threadId": "t"} )");
  ASSERT_TRUE(ok.session);
  EXPECT_EQ(ok.session->thread_id(), "t");
  EXPECT_EQ(ok.warning, "");

  const auto garbage = ReadSessionRefVariable("not json");
  EXPECT_FALSE(garbage.session);
  EXPECT_TRUE(garbage.warning.starts_with("DIRERI_SESSION_REF is not a session reference ("));
  EXPECT_TRUE(garbage.warning.ends_with("); the diff opens without its thread."));

  const auto no_history = ReadSessionRefVariable(R"({"kind":"VIRIR_SESSION_KIND_WORKFLOW"})");
  EXPECT_FALSE(no_history.session);
  EXPECT_EQ(no_history.warning,
            "DIRERI_SESSION_REF is not a session reference (it names no history id); the diff "
            "opens without its thread.");
}

}  // namespace
}  // namespace rules::live
