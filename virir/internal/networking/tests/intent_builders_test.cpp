// The live-channel intents as their builders make them, with no socket: each builder's input
// and the whole channel message it must give.

#include <google/protobuf/text_format.h>
#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "virir/internal/networking/websocket_intents.h"

namespace networking {
namespace {

namespace pv = pubsub::v1;

constexpr const char* kFrom =
    R"pb(from { id: "01JAGENT" name: "Release notes" device_type: DEVICE_TYPE_VIRIR })pb";

pv::WorkflowChannelUser Sender() {
  pv::WorkflowChannelUser from;
  from.set_id("01JAGENT");
  from.set_name("Release notes");
  from.set_device_type(pv::DEVICE_TYPE_VIRIR);
  return from;
}

entities::WorkflowChannelUser Member(std::string id, std::string history_id) {
  entities::WorkflowChannelUser user;
  user.ID = std::move(id);
  user.Name = "Studio";
  user.DeviceType = entities::DeviceType::kMobile;  // replaced by the start's own
  user.Status = entities::ChannelUserStatus::kAway;
  user.LastSeen = entities::Time::FromUnix(1767225600);
  user.HistoryID = std::move(history_id);
  user.ViewingHistoryID = "not-sent";
  return user;
}

pv::ChannelMessage Parse(const std::string& text) {
  pv::ChannelMessage message;
  EXPECT_TRUE(google::protobuf::TextFormat::ParseFromString(text, &message)) << text;
  return message;
}

TEST(IntentBuildersTest, EachBuilderGivesTheWholeMessage) {
  const pv::WorkflowChannelUser from = Sender();

  entities::ForkOrigin fork{"h0", "item-9", "conv-1", "Drafts"};
  entities::WorkflowSessionMetadata metadata;
  metadata.FindProjects = true;

  entities::MultimodalContent content;
  content.Parts.push_back(std::make_shared<entities::ContentPart>());
  content.Parts.back()->Text = "ship it";
  entities::SessionPeer peer;
  peer.HistoryID = "h9";
  peer.Kind = entities::SessionPeerKind::kCoding;
  peer.Name = "Fix";
  peer.Engine = 2;
  common::v1::SessionPeer target;
  target.set_history_id("h7");

  pv::VoiceResponseTarget voice_target;
  voice_target.mutable_coding_assistant();
  pv::VoiceResponseAudioStreamIntent audio;
  audio.set_stream_id("stream-2");
  pv::SessionVoiceStreamingResultIntent streaming;
  streaming.set_history_id("h4");
  pv::StepLLMStreamingIntent llm;
  llm.set_step_id("s5");
  pv::WorkflowSessionSummary summary;
  summary.set_workflow_id("w1");
  pv::SessionNotification notification;
  notification.set_id("n1");
  notification.set_title("Release notes | 0000");
  pv::SessionRef session;
  session.set_history_id("h1");
  pv::CodingThreadContextContentIntent coding;
  coding.set_request_id("r9");
  pv::ClientActionIntent request;
  request.set_request_id("req-1");
  request.mutable_get_device_location();

  StepHistoryUpdate update;
  update.WorkflowID = "w1";
  update.HistoryID = "h1";
  update.HistoryItemRefs.push_back({"i1", entities::Time::FromUnix(1767225650)});
  update.Revision = 7;
  update.BackgroundToolItemIDs = {"bg-1"};
  update.WorkstationSetup.emplace();
  update.WorkstationSetup->set_question("Which folder?");
  update.SessionMetadata = std::make_shared<entities::WorkflowSessionMetadata>(metadata);

  entities::ClientActionIntent every_action;  // the first in field order wins
  every_action.TargetChannelUserID = "mac-1";
  every_action.OpenScreen = std::make_shared<entities::OpenScreenAction>();
  every_action.OpenScreen->Screen = 2;
  every_action.UpsertWorkstationRepoPath =
      std::make_shared<entities::UpsertWorkstationRepoPathAction>();
  every_action.UpsertWorkstationRepoPath->RepoKey = "repo";
  every_action.UpsertWorkstationRepoPath->RootPath = "/src/repo";
  every_action.OpenInbox = std::make_shared<entities::OpenInboxAction>();
  entities::ClientActionIntent screen_only;
  screen_only.OpenScreen = std::make_shared<entities::OpenScreenAction>();
  screen_only.OpenScreen->Screen = 3;

  struct Case {
    const char* name;
    base::Result<pv::ChannelMessage> built;
    std::string expected;  // text form
  };
  const std::string f = kFrom;
  const Case cases[] = {
      {"starting workflow",
       StartingWorkflowMessage(Member("01JAGENT", "h1"), Member("mac-1", ""), "w1", &fork,
                               &metadata, true),
       R"pb(
         from {
           id: "01JAGENT"
           name: "Studio"
           device_type: DEVICE_TYPE_VIRIR
           status: CHANNEL_USER_STATUS_ONLINE
           last_seen { seconds: 1767225600 }
           history_id: "h1"
         }
         starting_workflow_intent {
           workflow_id: "w1"
           virir {
             id: "01JAGENT"
             name: "Studio"
             device_type: DEVICE_TYPE_VIRIR
             status: CHANNEL_USER_STATUS_ONLINE
             last_seen { seconds: 1767225600 }
             history_id: "h1"
           }
           workstation {
             id: "mac-1"
             name: "Studio"
             device_type: DEVICE_TYPE_WORKSTATION
             status: CHANNEL_USER_STATUS_ONLINE
             last_seen { seconds: 1767225600 }
           }
           fork_origin {
             source_history_id: "h0"
             checkpoint_session_history_item_id: "item-9"
             source_conversation_id: "conv-1"
             source_workflow_title: "Drafts"
           }
           session_metadata { find_projects: true }
           resumed: true
         })pb"},
      {"starting workflow, no fork origin or metadata",
       StartingWorkflowMessage(Member("a", ""), Member("m", ""), "w1", nullptr, nullptr, false),
       R"pb(
         from {
           id: "a"
           name: "Studio"
           device_type: DEVICE_TYPE_VIRIR
           status: CHANNEL_USER_STATUS_ONLINE
           last_seen { seconds: 1767225600 }
         }
         starting_workflow_intent {
           workflow_id: "w1"
           virir {
             id: "a"
             name: "Studio"
             device_type: DEVICE_TYPE_VIRIR
             status: CHANNEL_USER_STATUS_ONLINE
             last_seen { seconds: 1767225600 }
           }
           workstation {
             id: "m"
             name: "Studio"
             device_type: DEVICE_TYPE_WORKSTATION
             status: CHANNEL_USER_STATUS_ONLINE
             last_seen { seconds: 1767225600 }
           }
         })pb"},
      {"user feedback",
       UserFeedbackMessage(from, "w1", "s1", "ship it", "h1", &content,
                           entities::UserFeedbackType::kUserInput,
                           entities::UserInputSource::kVoiceTranscript, {"t1", "t2"}, &peer),
       f + R"pb(
         step_user_feedback_intent {
           workflow_id: "w1"
           step_id: "s1"
           feedback: "ship it"
           history_id: "h1"
           multimodal_content { parts { text: "ship it" } }
           type: 1
           source: 2
           tool_item_ids: [ "t1", "t2" ]
           origin { history_id: "h9" kind: SESSION_PEER_KIND_CODING name: "Fix" engine: 2 }
         })pb"},
      {"user feedback, no content or origin",
       UserFeedbackMessage(from, "w1", "s1", "ok", "h1", nullptr,
                           entities::UserFeedbackType::kUnspecified,
                           entities::UserInputSource::kKeyboard, {}, nullptr),
       f + R"pb(step_user_feedback_intent {
                  workflow_id: "w1"
                  step_id: "s1"
                  feedback: "ok"
                  history_id: "h1"
                  source: 1
                })pb"},
      {"workflow user message result",
       WorkflowUserMessageResultMessage(from, "w1", "h1", "cmd-1", true, ""),
       f + R"pb(workflow_user_message_result_intent {
                  workflow_id: "w1"
                  history_id: "h1"
                  command_id: "cmd-1"
                  accepted: true
                })pb"},
      {"session message result",
       SessionMessageResultMessage(from, "h7", "cmd-2", false, "busy", &target),
       f + R"pb(session_message_result_intent {
                  target_history_id: "h7"
                  command_id: "cmd-2"
                  error_message: "busy"
                  target { history_id: "h7" }
                })pb"},
      {"session message result, no target",
       SessionMessageResultMessage(from, "h7", "cmd-2", true, "", nullptr),
       f + R"pb(session_message_result_intent {
                  target_history_id: "h7"
                  command_id: "cmd-2"
                  accepted: true
                })pb"},
      {"tool control result",
       ToolControlResultMessage(from, "w1", "h1", "item-1", "cmd-3", false, "gone"),
       f + R"pb(tool_control_result_intent {
                  workflow_id: "w1"
                  history_id: "h1"
                  history_item_id: "item-1"
                  command_id: "cmd-3"
                  error_message: "gone"
                })pb"},
      {"model override result",
       SessionModelOverrideResultMessage(from, "w1", "h1", "cmd-4", true, ""),
       f + R"pb(session_model_override_result_intent {
                  workflow_id: "w1"
                  history_id: "h1"
                  command_id: "cmd-4"
                  accepted: true
                })pb"},
      {"voice transform result",
       VoiceInputTransformResultMessage(from, "r1", "w1", "s1", "h1", "t1", "ws1", "repo", "text",
                                        "err", "phone-1"),
       f + R"pb(
         voice_input_transform_result_intent {
           request_id: "r1"
           workflow_id: "w1"
           step_id: "s1"
           history_id: "h1"
           thread_id: "t1"
           workstation_id: "ws1"
           repo_key: "repo"
           transformed_text: "text"
           error_message: "err"
           target_channel_user_id: "phone-1"
         })pb"},
      {"voice response request",
       VoiceResponseGenerationRequestMessage(from, "r1", "phone-1", "agent-2", "Done.",
                                             &voice_target, nullptr),
       f + R"pb(
         voice_response_generation_request_intent {
           request_id: "r1"
           target_channel_user_id: "phone-1"
           target_virir_channel_user_id: "agent-2"
           text: "Done."
           target { coding_assistant {} }
         })pb"},
      {"voice audio stream", VoiceResponseAudioStreamMessage(from, audio),
       f + R"pb(voice_response_audio_stream_intent { stream_id: "stream-2" })pb"},
      {"voice streaming result", SessionVoiceStreamingResultMessage(from, streaming),
       f + R"pb(session_voice_streaming_result_intent { history_id: "h4" })pb"},
      {"roll call", AttendanceRequestMessage(from),
       f + R"pb(attendance_request_intent {
                  user { id: "01JAGENT" name: "Release notes" device_type: DEVICE_TYPE_VIRIR }
                })pb"},
      {"roll-call answer",
       AttendanceResponseMessage(from, {}, "h1", pv::VIRIR_SESSION_KIND_WORKFLOW, &metadata,
                                 &summary),
       f + R"pb(
         attendance_response_intent {
           user { id: "01JAGENT" name: "Release notes" device_type: DEVICE_TYPE_VIRIR }
           history_id: "h1"
           session_kind: VIRIR_SESSION_KIND_WORKFLOW
           workflow_session_metadata { find_projects: true }
           workflow_session_summary { workflow_id: "w1" }
         })pb"},
      {"tool streaming",
       ToolStreamingUpdateMessage(from, "w1", "s1", "item-1", "stdout", "building..."),
       f + R"pb(step_tool_streaming_intent {
                  workflow_id: "w1"
                  step_id: "s1"
                  history_item_id: "item-1"
                  tool_output_type: "stdout"
                  raw_tool_output: "building..."
                })pb"},
      {"llm streaming", LLMStreamingUpdateMessage(from, llm),
       f + R"pb(step_llm_streaming_intent { step_id: "s5" })pb"},
      {"history update", StepHistoryUpdateMessage(from, update), f + R"pb(
         step_history_update_intent {
           workflow_id: "w1"
           history_id: "h1"
           revision: 7
           history_item_refs {
             id: "i1"
             event_time { seconds: 1767225650 }
           }
           background_tool_item_ids: "bg-1"
           workstation_setup { question: "Which folder?" }
           session_metadata { find_projects: true }
         })pb"},
      {"notification", SessionNotificationMessage(from, notification),
       f + R"pb(session_notification_intent {
                  notification { id: "n1" title: "Release notes | 0000" }
                })pb"},
      {"notification resolved", SessionNotificationResolvedMessage(from, session, {"n1", "n2"}),
       f + R"pb(session_notification_resolved_intent {
                  session { history_id: "h1" }
                  notification_ids: [ "n1", "n2" ]
                })pb"},
      {"session error", SessionErrorMessage(from, "w1", "h1", "quota exceeded", "s1"),
       f + R"pb(session_error_intent {
                  workflow_id: "w1"
                  history_id: "h1"
                  error_message: "quota exceeded"
                  step_id: "s1"
                })pb"},
      {"coding thread context", CodingThreadContextContentMessage(from, coding),
       f + R"pb(coding_thread_context_content_intent { request_id: "r9" })pb"},
      {"client action: the first action in field order, no request id",
       ClientActionMessage(from, every_action),
       f + R"pb(client_action_intent {
                  target_channel_user_id: "mac-1"
                  upsert_workstation_repo_path { repo_key: "repo" root_path: "/src/repo" }
                })pb"},
      {"client action: the last kind alone", ClientActionMessage(from, screen_only),
       f + R"pb(client_action_intent { open_screen { screen: 3 } })pb"},
      {"client action request, as given", ClientActionRequestMessage(from, request),
       f + R"pb(client_action_intent {
                  request_id: "req-1"
                  get_device_location {}
                })pb"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(test.built) << test.built.error().message();
    const pv::ChannelMessage expected = Parse(test.expected);
    EXPECT_TRUE(google::protobuf::util::MessageDifferencer::Equals(*test.built, expected))
        << "built:\n"
        << test.built->DebugString() << "expected:\n"
        << expected.DebugString();
  }
}

TEST(IntentBuildersTest, BuildersThatCanFail) {
  entities::SessionHistoryItem no_details;
  no_details.ID = "i1";
  const std::string item_error =
      "failed to convert session history item 0: unknown session history item details type: "
      "<nil>";
  StepHistoryUpdate update;
  update.HistoryItems.push_back(no_details);

  struct Case {
    const char* name;
    base::Result<pv::ChannelMessage> built;
    std::string error;
  };
  const Case cases[] = {
      {"client action without an action",
       ClientActionMessage(Sender(), entities::ClientActionIntent()),
       "client action intent has no action"},
      {"roll-call answer with an item without details",
       AttendanceResponseMessage(Sender(), {no_details}, "h1", pv::VIRIR_SESSION_KIND_WORKFLOW,
                                 nullptr, nullptr),
       "failed to convert session history items to proto: " + item_error},
      {"history update with an item without details", StepHistoryUpdateMessage(Sender(), update),
       "failed to convert step history update intent to proto: failed to convert session "
       "history items: " +
           item_error},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    ASSERT_FALSE(test.built);
    EXPECT_EQ(test.built.error().message(), test.error);
  }
}

}  // namespace
}  // namespace networking
