#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "virir/internal/agents/handlers/tests/handler_fixture.h"

namespace handlers::testing {
namespace {

using DispatchTest = HandlerFixture;

TEST_F(DispatchTest, MembersFollowJoinsAndLeavesButNeverTheAgentItself) {
  pubsub::v1::ChannelEvent own_join;
  own_join.mutable_join_channel_event()->mutable_user()->set_id(kAgentID);
  Dispatch(own_join);
  pubsub::v1::ChannelEvent join_without_member;
  join_without_member.mutable_join_channel_event();
  Dispatch(join_without_member);
  Dispatch(pubsub::v1::ChannelEvent());  // no details
  EXPECT_TRUE(state.members.empty());

  pubsub::v1::ChannelEvent join;
  join.mutable_join_channel_event()->mutable_user()->set_id("phone");
  Dispatch(join);
  ASSERT_EQ(state.members.size(), 1u);
  EXPECT_EQ(state.members[0].ID, "phone");

  pubsub::v1::ChannelEvent leave;
  leave.mutable_leave_channel_event()->mutable_user()->set_id("phone");
  Dispatch(leave);
  EXPECT_EQ(state.removed_members, std::vector<std::string>{"phone"});
  EXPECT_EQ(state.left_members, std::vector<std::string>{"phone"});
}

TEST_F(DispatchTest, OwnMessagesAndMessagesWithoutSenderAreDropped) {
  auto own = Message(kAgentID);
  own.mutable_message()->mutable_session_pin_intent();
  Dispatch(own);
  pubsub::v1::ChannelEvent anonymous;
  anonymous.mutable_message()->mutable_session_pin_intent();
  Dispatch(anonymous);
  EXPECT_TRUE(state.members.empty());
  EXPECT_EQ(state.follow_sessions, 0);
  EXPECT_FALSE(state.Called("DispatchSessionPin"));

  auto other = Message("phone");
  other.mutable_message()->mutable_session_pin_intent();
  Dispatch(other);
  EXPECT_EQ(state.members.size(), 1u);
  EXPECT_EQ(state.follow_sessions, 1);
  EXPECT_TRUE(state.Called("DispatchSessionPin"));
}

TEST_F(DispatchTest, RollCallIsAnsweredWithoutAddingItsSender) {
  auto request = Message("phone");
  request.mutable_message()->mutable_attendance_request_intent();
  Dispatch(request);
  EXPECT_EQ(state.roll_calls, std::vector<std::string>{"phone"});
  EXPECT_TRUE(state.members.empty());

  auto response = Message("other-agent");
  response.mutable_message()->mutable_attendance_response_intent()->mutable_user()->set_id("mac");
  Dispatch(response);
  ASSERT_EQ(state.members.size(), 2u);  // the sender, then the member the answer names
  EXPECT_EQ(state.members[1].ID, "mac");
}

TEST_F(DispatchTest, IntentsAddressedElsewhereAreIgnored) {
  auto detail = Message("phone");
  detail.mutable_message()->mutable_workflow_session_detail_request_intent()->set_history_id("H2");
  Dispatch(detail);
  auto search = Message("phone");
  search.mutable_message()
      ->mutable_workflow_session_search_request_intent()
      ->add_target_channel_user_ids("agent-2");
  Dispatch(search);
  auto voice_result = Message("phone");
  voice_result.mutable_message()
      ->mutable_voice_response_generation_result_intent()
      ->set_target_virir_channel_user_id("agent-2");
  Dispatch(voice_result);
  EXPECT_FALSE(state.Called("HandleSessionDetailRequest"));
  EXPECT_FALSE(state.Called("HandleSessionSearchRequest"));
  EXPECT_FALSE(state.Called("ApplyVoiceResponseGenerationResult"));

  detail.mutable_message()->mutable_workflow_session_detail_request_intent()->set_history_id("H1");
  Dispatch(detail);
  search.mutable_message()
      ->mutable_workflow_session_search_request_intent()
      ->add_target_channel_user_ids(kAgentID);
  Dispatch(search);
  voice_result.mutable_message()
      ->mutable_voice_response_generation_result_intent()
      ->clear_target_virir_channel_user_id();
  Dispatch(voice_result);
  EXPECT_TRUE(state.Called("HandleSessionDetailRequest"));
  EXPECT_TRUE(state.Called("HandleSessionSearchRequest"));
  EXPECT_TRUE(state.Called("ApplyVoiceResponseGenerationResult"));
}

TEST_F(DispatchTest, CommandIntentsPrintTheirRefusals) {
  auto empty = Message("phone");
  empty.mutable_message()->mutable_compaction_request_intent();
  Dispatch(empty);
  EXPECT_TRUE(PrintedLine("  Ignoring empty CompactionRequestIntent"));
  EXPECT_TRUE(state.compactions.empty());

  auto request = Message("phone");
  request.mutable_message()->mutable_compaction_request_intent()->set_request_id("c1");
  Dispatch(request);
  ASSERT_EQ(state.compactions.size(), 1u);
  EXPECT_EQ(state.compactions[0].RequestID, "c1");
  EXPECT_TRUE(
      PrintedLine("  Failed to dispatch CompactionRequestIntent: compaction is not configured"));

  auto control = Message("phone");
  control.mutable_message()->mutable_llm_conversation_control_intent();
  Dispatch(control);
  EXPECT_TRUE(PrintedLine("  Ignoring empty LLMConversationControlIntent"));
  EXPECT_FALSE(state.Called("DispatchLLMConversationControl"));
}

// --- Step feedback ---

pubsub::v1::ChannelEvent Feedback(const std::string& history_id, const std::string& text,
                                  bool with_image) {
  auto event = HandlerFixture::Message("phone");
  auto* feedback = event.mutable_message()->mutable_step_user_feedback_intent();
  feedback->set_workflow_id("w1");
  feedback->set_step_id("s1");
  feedback->set_history_id(history_id);
  feedback->set_feedback(text);
  if (with_image) {
    auto* attachment = feedback->mutable_multimodal_content()->add_parts()->mutable_attachment();
    attachment->set_media_id("m1");
    attachment->set_kind(common::v1::CONTENT_KIND_IMAGE);
  }
  return event;
}

TEST_F(DispatchTest, FeedbackReachesTheWaitingStep) {
  struct Case {
    const char* name;
    std::string history_id;
    std::string text;
    bool image;
    bool queued;
  };
  const Case cases[] = {
      {"text", "H1", "yes", false, true},
      {"image only", "H1", "", true, true},
      {"no history id", "", "yes", false, true},
      {"neither text nor content", "H1", "", false, false},
      {"another session", "H2", "yes", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    while (incoming->TryPop()) {
    }
    Dispatch(Feedback(c.history_id, c.text, c.image));
    auto turn = incoming->TryPop();
    ASSERT_EQ(turn.has_value(), c.queued);
    if (!turn) continue;
    EXPECT_EQ(turn->Text, c.text);
    EXPECT_FALSE(turn->IsInternal);
    EXPECT_EQ(turn->UserFeedbackType, entities::UserFeedbackType::kUserInput);
    EXPECT_EQ(entities::MultimodalContent::HasImages(turn->MultimodalContent.get()), c.image);
  }
  EXPECT_TRUE(PrintedLine("    Ignoring feedback for session H2 (current session H1)"));
}

TEST_F(DispatchTest, FeedbackForAnotherWaitingSessionIsIgnored) {
  entities::SessionHistoryItemUserInput input;
  input.NeedInputIntent = std::make_shared<entities::StepNeedUserFeedbackIntent>();
  input.NeedInputIntent->WorkflowID = "w1";
  input.NeedInputIntent->StepID = "s1";
  input.HistoryId = "H0";
  state.items.push_back({"i1", {}, std::string(entities::kItemUserInput), input});
  state.history_id = "";
  Dispatch(Feedback("H9", "yes", false));
  EXPECT_FALSE(incoming->TryPop().has_value());
  EXPECT_TRUE(PrintedLine("    Ignoring feedback for session H9 (waiting for session H0)"));
}

TEST_F(DispatchTest, FullQueueDropsFeedbackWithoutBlockingAndWarnsOnce) {
  MakeHandler(/*queue_capacity=*/2);
  for (int i = 0; i < 5; ++i) Dispatch(Feedback("H1", "answer " + std::to_string(i), false));
  EXPECT_EQ(incoming->size(), 2u);
  int warnings = 0;
  for (const auto& line : Printed()) warnings += line.find("queue is full") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  ASSERT_EQ(incoming->TryPop()->Text, "answer 0");
  Dispatch(Feedback("H1", "after room", false));
  EXPECT_EQ(incoming->size(), 2u);
}

TEST_F(DispatchTest, QueueIsBoundedByBytes) {
  MakeHandler(IncomingQueue::kCapacity, /*queue_bytes=*/10);
  Dispatch(Feedback("H1", std::string(20, 'a'), false));  // an empty queue takes any turn
  Dispatch(Feedback("H1", "b", false));
  EXPECT_EQ(incoming->size(), 1u);
  incoming->TryPop();
  Dispatch(Feedback("H1", "12345", false));
  Dispatch(Feedback("H1", "67890", false));
  Dispatch(Feedback("H1", "x", false));
  EXPECT_EQ(incoming->size(), 2u);
}

// --- Terminate ---

pubsub::v1::ChannelEvent Terminate(const std::string& history_id, const std::string& member) {
  auto event = HandlerFixture::Message("phone");
  auto* terminate = event.mutable_message()->mutable_terminate_session_intent();
  terminate->set_history_id(history_id);
  terminate->set_channel_user_id(member);
  return event;
}

TEST_F(DispatchTest, TerminateAddressedElsewhereIsIgnored) {
  Dispatch(Terminate("H2", ""));
  Dispatch(Terminate("", ""));
  Dispatch(Terminate("H1", "agent-2"));
  EXPECT_TRUE(exits.empty());
  EXPECT_FALSE(state.Called("StopRoutineRun"));
  EXPECT_TRUE(
      PrintedLine(R"(    Ignoring terminate (session mismatch): intent="H2" current="H1")"));
  EXPECT_TRUE(PrintedLine(R"(    Ignoring terminate (session mismatch): intent="" current="H1")"));
  EXPECT_TRUE(PrintedLine(
      R"(    Ignoring terminate (channel user mismatch): intent="agent-2" current="agent-1")"));
}

TEST_F(DispatchTest, TerminateCleansUpSavesLeavesAndExits) {
  Connect();
  state.persist_result = base::Fail("server unavailable");
  Dispatch(Terminate("H1", ""));  // no member named: addressed to every agent of the session
  ASSERT_EQ(exits, std::vector<int>{0});
  EXPECT_EQ(state.persisted, std::vector<bool>{true});
  EXPECT_TRUE(PrintedLine("Failed to persist terminated history: server unavailable"));
  std::vector<std::string> expected_calls = {"StopRoutineRun",    "EndRoutineRun",
                                             "EndSessionWatches", "RejectQueuedUserMessages",
                                             "CloseLLMSessions",  "WaitForNotifications"};
  EXPECT_EQ(state.calls, expected_calls);
  EXPECT_EQ(publisher->events, (std::vector<std::string>{"leave", "close"}));

  // A second terminate finds the session ended.
  Dispatch(Terminate("H1", kAgentID));
  EXPECT_EQ(exits.size(), 1u);
}

// --- Voice input ---

pubsub::v1::ChannelEvent TransformRequest(const std::string& request_id,
                                          const std::string& thread_id) {
  auto event = HandlerFixture::Message("phone");
  auto* request = event.mutable_message()->mutable_voice_input_transform_request_intent();
  request->set_request_id(request_id);
  request->set_workflow_id("w1");
  request->set_history_id("H1");
  request->set_transcript("hello");
  request->set_thread_id(thread_id);
  return event;
}

TEST_F(DispatchTest, VoiceTransformAnswersTheRequester) {
  Connect();
  Dispatch(TransformRequest("r-thread", "thread-1"));  // a coding thread's: not this session's
  Dispatch(TransformRequest("r1", ""));
  auto mismatched = TransformRequest("r2", "");
  mismatched.mutable_message()->mutable_voice_input_transform_request_intent()->set_history_id(
      "H2");
  Dispatch(mismatched);
  handler->WaitForVoiceTasks();
  ASSERT_EQ(publisher->voice_results.size(), 2u);
  std::sort(publisher->voice_results.begin(), publisher->voice_results.end(),
            [](const auto& a, const auto& b) { return a.request_id < b.request_id; });
  EXPECT_EQ(publisher->voice_results[0].text, "transformed: hello");
  EXPECT_EQ(publisher->voice_results[0].error, "");
  EXPECT_EQ(publisher->voice_results[0].target, "phone");
  EXPECT_EQ(publisher->voice_results[1].text, "");
  EXPECT_EQ(publisher->voice_results[1].error,
            "voice transform request does not match the running workflow session");
}

TEST_F(DispatchTest, VoicePreparationOnlyForTheRunningStep) {
  struct Case {
    const char* name;
    std::string workflow_id, history_id, step_id, thread_id;
    bool prepared;
  };
  const Case cases[] = {
      {"running step", "w1", "H1", "s1", "", true},
      {"any step", "w1", "H1", "", "", true},
      {"another workflow", "w2", "H1", "s1", "", false},
      {"another history", "w1", "H2", "s1", "", false},
      {"another step", "w1", "H1", "s2", "", false},
      {"a coding thread", "w1", "H1", "s1", "t1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    state.calls.clear();
    auto event = Message("phone");
    auto* intent = event.mutable_message()->mutable_voice_input_recording_started_intent();
    intent->set_workflow_id(c.workflow_id);
    intent->set_history_id(c.history_id);
    intent->set_step_id(c.step_id);
    intent->set_thread_id(c.thread_id);
    Dispatch(event);
    handler->WaitForVoiceTasks();
    EXPECT_EQ(state.Called("PrepareVoiceInput"), c.prepared);
  }
}

// A transform that runs until its context ends.
base::Result<std::string> RunsUntilCancelled(const base::Context& ctx, std::atomic<bool>& started) {
  started = true;
  ctx.SleepFor(std::chrono::hours(1));
  return std::unexpected(*ctx.Err());
}

TEST_F(DispatchTest, WithdrawnTransformSendsNothing) {
  context = base::Context();  // the real clock: the 25 s limit stays far away
  MakeHandler();
  Connect();
  std::atomic<bool> started{false};
  state.transform = [&](const base::Context& ctx, const std::string&) {
    return RunsUntilCancelled(ctx, started);
  };
  Dispatch(TransformRequest("r1", ""));
  while (!started) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto cancel_by_other = Message("laptop");
  auto* other = cancel_by_other.mutable_message()->mutable_voice_input_transform_cancel_intent();
  other->set_request_id("r1");
  other->set_target_virir_channel_user_id(kAgentID);
  Dispatch(cancel_by_other);  // not the requester: the transform goes on
  auto cancel = Message("phone");
  auto* mine = cancel.mutable_message()->mutable_voice_input_transform_cancel_intent();
  mine->set_request_id("r1");
  mine->set_target_virir_channel_user_id(kAgentID);
  Dispatch(cancel);
  handler->WaitForVoiceTasks();
  EXPECT_TRUE(publisher->voice_results.empty());
}

TEST_F(DispatchTest, TransformRunningPastItsLimitAnswersWithTheError) {
  Connect();
  std::atomic<bool> started{false};
  state.transform = [&](const base::Context& ctx, const std::string&) {
    return RunsUntilCancelled(ctx, started);
  };
  Dispatch(TransformRequest("r2", ""));  // 25 s of the fixture's clock take 25 ms
  handler->WaitForVoiceTasks();
  ASSERT_EQ(publisher->voice_results.size(), 1u);
  EXPECT_EQ(publisher->voice_results[0].error, "context deadline exceeded");
}

TEST_F(DispatchTest, TransformsBeyondTheLimitAreRefused) {
  Connect();
  std::atomic<int> running{0};
  auto [release_ctx, release] = base::Context().WithCancel();
  state.transform = [&](const base::Context&, const std::string&) -> base::Result<std::string> {
    ++running;
    release_ctx.SleepFor(std::chrono::seconds(30));
    return "done";
  };
  for (std::size_t i = 0; i < Handler::kMaxVoiceTransforms; ++i) {
    Dispatch(TransformRequest("r" + std::to_string(i), ""));
  }
  while (running < static_cast<int>(Handler::kMaxVoiceTransforms)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  Dispatch(TransformRequest("extra", ""));
  {
    std::lock_guard lock(publisher->mutex);
    ASSERT_EQ(publisher->voice_results.size(), 1u);
    EXPECT_EQ(publisher->voice_results[0].request_id, "extra");
    EXPECT_EQ(publisher->voice_results[0].error, Handler::kVoiceTransformsBusy);
  }
  release();
  handler->WaitForVoiceTasks();
  EXPECT_EQ(publisher->voice_results.size(), 1u + Handler::kMaxVoiceTransforms);
}

}  // namespace
}  // namespace handlers::testing
