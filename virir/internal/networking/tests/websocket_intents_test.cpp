// The intents the agent publishes, read back from the PUB frames a scripted server receives, and
// the request-and-reply exchange of client actions.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "histories/v1/histories_api.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/ids/uuid.h"
#include "schemas/rules/sealing/live_sealing.h"
#include "testkit/fake_api_server.h"
#include "users/v1/content_encryption.pb.h"
#include "users/v1/users_api.pb.h"
#include "virir/internal/networking/nats_protocol.h"
#include "virir/internal/networking/tests/websocket_script_server.h"
#include "virir/internal/networking/websocket_intents.h"
#include "virir/internal/networking/websocket_service.h"
#include "virir/internal/networking/zeru/content_sealing.h"

namespace networking {
namespace {

using namespace std::chrono_literals;
using networking::testing::PeerMessage;
using networking::testing::ScriptPeer;
using networking::testing::ScriptServer;
namespace pv = pubsub::v1;

constexpr std::string_view kGenerateJWT = "/users.v1.UsersAPI/GenerateJWT";
constexpr std::string_view kGetHistory = "/histories.v1.HistoriesAPI/GetHistory";
constexpr std::string_view kSubject = "user.u1.workflows";
constexpr std::string_view kSessionSubject = "user.u1.session.01JHISTORY0000000000000000";
constexpr std::int64_t kNow = 1767225700;

entities::WorkflowChannelUser Agent() {
  entities::WorkflowChannelUser agent;
  agent.ID = "01JAGENT0000000000000000AA";
  agent.Name = "Release notes";
  agent.DeviceType = entities::DeviceType::kUnspecified;  // not what the start announces
  agent.Status = entities::ChannelUserStatus::kAway;
  agent.LastSeen = entities::Time::FromUnix(1767225600);
  agent.HistoryID = "01JHISTORY0000000000000000";
  return agent;
}

pv::WorkflowChannelUser Sender() {
  pv::WorkflowChannelUser from;
  from.set_id(Agent().ID);
  from.set_name(Agent().Name);
  from.set_device_type(pv::DEVICE_TYPE_VIRIR);
  return from;
}

struct Published {
  std::string subject;
  pv::ChannelEvent event;
};

// "PUB <subject> <n>\r\n<payload>\r\n" read back.
std::optional<Published> ReadPub(const std::optional<PeerMessage>& message) {
  if (!message || message->text) return std::nullopt;
  const std::string& data = message->data;
  const std::size_t line_end = data.find("\r\n");
  if (line_end == std::string::npos) return std::nullopt;
  const auto fields = natsFields(std::string_view(data).substr(0, line_end));
  if (fields.size() != 3 || fields[0] != "PUB") return std::nullopt;
  const std::size_t length = std::stoul(std::string(fields[2]));
  if (data.size() != line_end + 2 + length + 2) return std::nullopt;
  Published published;
  published.subject = std::string(fields[1]);
  if (!published.event.ParseFromString(data.substr(line_end + 2, length))) return std::nullopt;
  return published;
}

std::string Msg(const pv::ChannelEvent& event) {
  const std::string payload = event.SerializeAsString();
  return "MSG " + std::string(kSubject) + " 1 " + std::to_string(payload.size()) + "\r\n" +
         payload + "\r\n";
}

pv::ChannelEvent ResultEvent(const std::string& request_id, pv::ClientActionResultStatus status) {
  pv::ChannelEvent event;
  event.set_id("result-" + request_id);
  auto* result = event.mutable_message()->mutable_client_action_result_intent();
  result->set_request_id(request_id);
  result->set_status(status);
  return event;
}

entities::SessionHistoryItem ErrorItem(std::string id) {
  entities::SessionHistoryItem item;
  item.ID = std::move(id);
  item.EventTime = entities::Time::FromUnix(1767225650);
  item.Type = entities::kItemSessionError;
  entities::SessionHistoryItemSessionError details;
  details.ErrorIntent = std::make_shared<entities::SessionErrorIntent>();
  details.ErrorIntent->ErrorMessage = "quota";
  item.Details = std::move(details);
  return item;
}

// A live connection signed in to a scripted server, whose frames the test reads.
class IntentsTest : public ::testing::Test {
 protected:
  IntentsTest() : ctx_(std::make_shared<base::ScaledClock>(1000.0)) {
    users::v1::GenerateJWTResponse credentials;
    credentials.set_jwt("jwt");
    credentials.set_seed(std::string(32, 's'));
    api_.Reply(kGenerateJWT, credentials);
  }

  ~IntentsTest() override {
    if (run_.valid()) {
      cancel_();
      run_.wait();
    }
  }

  // Signs in with `sealing` (may be null) and returns the server's side.
  void SignIn(std::shared_ptr<zeru::ContentSealing> sealing = nullptr) {
    WebSocketService::Options options;
    options.print = [](std::string_view) {};
    options.now = [] { return entities::Time::FromUnix(kNow); };
    options.dial.handshake_timeout = std::chrono::hours(1);
    options.dial.write_timeout = std::chrono::hours(1);
    service_ = std::make_unique<WebSocketService>(api_.Connect(), token_, sealing, options);
    auto connection = service_->Connect(ctx_, "ws", server_.host(), "/ws");
    ASSERT_TRUE(connection) << connection.error().message();
    connection_ = *connection;
    auto [run_ctx, cancel] = ctx_.WithCancel();
    cancel_ = cancel;
    run_ = std::async(std::launch::async, [this, run_ctx] {
      return service_->HandleConnection(
          run_ctx, *connection_, "u1", Agent(),
          [this](const base::Context&, const pv::ChannelEvent& event, const std::string&) {
            std::lock_guard lock(mutex_);
            handled_.push_back(event);
          },
          ready_);
    });
    peer_ = server_.Accept();
    ASSERT_TRUE(peer_);
    peer_->SendText(R"(INFO {"server_id":"N","max_payload":1048576,"nonce":"abc"})"
                    "\r\n");
    ASSERT_TRUE(peer_->Next());  // CONNECT and PING
    peer_->SendText("PONG\r\n");
    ASSERT_TRUE(peer_->Next());           // SUB
    ASSERT_TRUE(ReadPub(peer_->Next()));  // the join event
    ASSERT_TRUE(ready_->Wait(ctx_.WithTimeout(1h)));
  }

  Published Next() {
    auto published = ReadPub(peer_->Next());
    EXPECT_TRUE(published);
    return published.value_or(Published());
  }

  std::vector<pv::ChannelEvent> Handled() {
    std::lock_guard lock(mutex_);
    return handled_;
  }

  base::Context ctx_;
  testkit::FakeApiServer api_;
  std::shared_ptr<zeru::AccessToken> token_ =
      std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken));
  ScriptServer server_;
  std::unique_ptr<WebSocketService> service_;
  std::shared_ptr<WebSocketConnection> connection_;
  std::shared_ptr<ReadySignal> ready_ = std::make_shared<ReadySignal>();
  std::shared_ptr<ScriptPeer> peer_;
  std::mutex mutex_;
  std::vector<pv::ChannelEvent> handled_;
  std::function<void()> cancel_;
  std::future<base::Result<void>> run_;
};

TEST_F(IntentsTest, EveryEventCarriesANewUuidTheTimeAndTheSender) {
  SignIn();
  const std::string subject(kSubject);
  WebSocketService& s = *service_;
  ASSERT_TRUE(s.SendSessionErrorIntent(ctx_, *connection_, subject, Sender(), "w1", "h1",
                                       "quota exceeded", "s1"));
  ASSERT_TRUE(s.SendSessionErrorIntent(ctx_, *connection_, subject, Sender(), "w1", "h1",
                                       "quota exceeded", "s1"));
  const Published first = Next();
  const Published second = Next();
  EXPECT_EQ(first.subject, kSubject);
  for (const Published* p : {&first, &second}) {
    EXPECT_TRUE(rules::ids::ParseUuid(p->event.id()).has_value()) << p->event.id();
    EXPECT_EQ(p->event.id().size(), 36u);
    EXPECT_EQ(p->event.id()[14], '4');
    EXPECT_EQ(p->event.event_time().seconds(), kNow);
    EXPECT_EQ(p->event.message().from().SerializeAsString(), Sender().SerializeAsString());
  }
  EXPECT_NE(first.event.id(), second.event.id());
  const pv::SessionErrorIntent& error = first.event.message().session_error_intent();
  EXPECT_EQ(error.workflow_id(), "w1");
  EXPECT_EQ(error.history_id(), "h1");
  EXPECT_EQ(error.error_message(), "quota exceeded");
  EXPECT_EQ(error.step_id(), "s1");
}

TEST_F(IntentsTest, WireFormsOfTheTypedIntents) {
  SignIn();
  const std::string subject(kSessionSubject);
  WebSocketService& s = *service_;
  const base::Context& ctx = ctx_;
  WebSocketConnection& c = *connection_;

  struct Case {
    const char* name;
    std::function<base::Result<void>()> send;
    std::function<void(const pv::ChannelMessage&)> check;
  };
  const std::vector<Case> cases = {
      {"starting workflow without fork origin",
       [&] {
         entities::WorkflowChannelUser workstation;
         workstation.ID = "mac-1";
         workstation.Name = "Studio";
         entities::WorkflowSessionMetadata metadata;
         metadata.VoiceStreamingEnabled = true;
         return s.SendStartingWorkflowIntent(ctx, c, subject, Agent(), workstation, "w1", nullptr,
                                             &metadata, true);
       },
       [](const pv::ChannelMessage& m) {
         const auto& intent = m.starting_workflow_intent();
         for (const auto* agent : {&m.from(), &intent.virir()}) {
           EXPECT_EQ(agent->id(), Agent().ID);
           EXPECT_EQ(agent->name(), "Release notes");
           EXPECT_EQ(agent->history_id(), Agent().HistoryID);
           EXPECT_EQ(agent->device_type(), pv::DEVICE_TYPE_VIRIR);
           EXPECT_EQ(agent->status(), pv::CHANNEL_USER_STATUS_ONLINE);
           EXPECT_EQ(agent->last_seen().seconds(), 1767225600);
         }
         EXPECT_EQ(intent.workstation().id(), "mac-1");
         EXPECT_EQ(intent.workstation().device_type(), pv::DEVICE_TYPE_WORKSTATION);
         EXPECT_EQ(intent.workstation().status(), pv::CHANNEL_USER_STATUS_ONLINE);
         EXPECT_EQ(intent.workflow_id(), "w1");
         EXPECT_FALSE(intent.has_fork_origin());
         EXPECT_TRUE(intent.session_metadata().voice_streaming_enabled());
         EXPECT_TRUE(intent.resumed());
       }},
      {"starting workflow with fork origin",
       [&] {
         entities::ForkOrigin origin{"h0", "item-9", "conv-1", "Drafts"};
         return s.SendStartingWorkflowIntent(ctx, c, subject, Agent(), Agent(), "w1", &origin,
                                             nullptr, false);
       },
       [](const pv::ChannelMessage& m) {
         const auto& origin = m.starting_workflow_intent().fork_origin();
         EXPECT_EQ(origin.source_history_id(), "h0");
         EXPECT_EQ(origin.checkpoint_session_history_item_id(), "item-9");
         EXPECT_EQ(origin.source_conversation_id(), "conv-1");
         EXPECT_EQ(origin.source_workflow_title(), "Drafts");
         EXPECT_FALSE(m.starting_workflow_intent().has_session_metadata());
       }},
      {"user feedback",
       [&] {
         entities::MultimodalContent content;
         auto part = std::make_shared<entities::ContentPart>();
         part->Text = "ship it";
         content.Parts.push_back(part);
         entities::SessionPeer origin;
         origin.HistoryID = "h9";
         origin.Kind = entities::SessionPeerKind::kCoding;
         origin.Name = "Fix";
         origin.WorkflowID = "w9";
         origin.Engine = 2;
         origin.RepoKey = "repo";
         origin.RepoPath = "/src/repo";
         return s.SendUserFeedbackIntent(ctx, c, subject, Sender(), "w1", "s1", "ship it", "h1",
                                         &content, entities::UserFeedbackType::kUserInput,
                                         entities::UserInputSource::kVoiceTranscript, {"t1", "t2"},
                                         &origin);
       },
       [](const pv::ChannelMessage& m) {
         const auto& intent = m.step_user_feedback_intent();
         EXPECT_EQ(intent.feedback(), "ship it");
         EXPECT_EQ(intent.multimodal_content().parts(0).text(), "ship it");
         EXPECT_EQ(intent.type(), 1);
         EXPECT_EQ(intent.source(), 2);
         EXPECT_EQ(intent.tool_item_ids_size(), 2);
         EXPECT_EQ(intent.origin().history_id(), "h9");
         EXPECT_EQ(intent.origin().kind(), common::v1::SESSION_PEER_KIND_CODING);
         EXPECT_EQ(intent.origin().name(), "Fix");
         EXPECT_EQ(intent.origin().workflow_id(), "w9");
         EXPECT_EQ(intent.origin().engine(), 2);
         EXPECT_EQ(intent.origin().repo_key(), "repo");
         EXPECT_EQ(intent.origin().repo_path(), "/src/repo");
       }},
      {"user feedback without content and origin",
       [&] {
         return s.SendUserFeedbackIntent(ctx, c, subject, Sender(), "w1", "s1", "ok", "h1", nullptr,
                                         entities::UserFeedbackType::kUnspecified,
                                         entities::UserInputSource::kKeyboard, {}, nullptr);
       },
       [](const pv::ChannelMessage& m) {
         EXPECT_FALSE(m.step_user_feedback_intent().has_multimodal_content());
         EXPECT_FALSE(m.step_user_feedback_intent().has_origin());
       }},
      {"roll call", [&] { return s.SendAttendanceRequestIntent(ctx, c, subject, Sender()); },
       [](const pv::ChannelMessage& m) {
         EXPECT_EQ(m.attendance_request_intent().user().SerializeAsString(),
                   m.from().SerializeAsString());
       }},
      {"roll-call answer",
       [&] {
         pv::WorkflowSessionSummary summary;
         summary.set_workflow_id("w1");
         entities::WorkflowSessionMetadata metadata;
         metadata.FindProjects = true;
         return s.SendAttendanceResponseIntent(ctx, c, subject, Sender(), {ErrorItem("i1")}, "h1",
                                               pv::VIRIR_SESSION_KIND_WORKFLOW, &metadata,
                                               &summary);
       },
       [](const pv::ChannelMessage& m) {
         const auto& intent = m.attendance_response_intent();
         EXPECT_EQ(intent.user().id(), Agent().ID);
         ASSERT_EQ(intent.session_history_items_size(), 1);
         EXPECT_EQ(intent.session_history_items(0).id(), "i1");
         EXPECT_EQ(intent.history_id(), "h1");
         EXPECT_EQ(intent.session_kind(), pv::VIRIR_SESSION_KIND_WORKFLOW);
         EXPECT_TRUE(intent.workflow_session_metadata().find_projects());
         EXPECT_EQ(intent.workflow_session_summary().workflow_id(), "w1");
       }},
      {"voice response request",
       [&] {
         common::v1::SystemVoiceResponseConfig config;
         return s.SendVoiceResponseGenerationRequestIntent(
             ctx, c, subject, Sender(), "r1", "phone-1", "agent-2", "Done.", nullptr, &config);
       },
       [](const pv::ChannelMessage& m) {
         const auto& intent = m.voice_response_generation_request_intent();
         EXPECT_EQ(intent.request_id(), "r1");
         EXPECT_EQ(intent.target_channel_user_id(), "phone-1");
         EXPECT_EQ(intent.target_virir_channel_user_id(), "agent-2");
         EXPECT_EQ(intent.text(), "Done.");
         EXPECT_FALSE(intent.has_target());
         EXPECT_TRUE(intent.has_system_config());
       }},
      {"voice transform result",
       [&] {
         return s.SendVoiceInputTransformResultIntent(ctx, c, subject, Sender(), "r1", "w1", "s1",
                                                      "h1", "t1", "ws1", "repo", "text", "",
                                                      "phone-1");
       },
       [](const pv::ChannelMessage& m) {
         const auto& intent = m.voice_input_transform_result_intent();
         EXPECT_EQ(intent.thread_id(), "t1");
         EXPECT_EQ(intent.workstation_id(), "ws1");
         EXPECT_EQ(intent.repo_key(), "repo");
         EXPECT_EQ(intent.transformed_text(), "text");
         EXPECT_EQ(intent.target_channel_user_id(), "phone-1");
       }},
      {"tool streaming",
       [&] {
         return s.SendToolStreamingUpdateIntent(ctx, c, subject, Sender(), "w1", "s1", "item-1",
                                                "stdout", "building...");
       },
       [](const pv::ChannelMessage& m) {
         const auto& intent = m.step_tool_streaming_intent();
         EXPECT_EQ(intent.history_item_id(), "item-1");
         EXPECT_EQ(intent.tool_output_type(), "stdout");
         EXPECT_EQ(intent.raw_tool_output(), "building...");
       }},
      {"command results",
       [&] {
         common::v1::SessionPeer target;
         target.set_history_id("h7");
         return s.SendSessionMessageResultIntent(ctx, c, subject, Sender(), "h7", "cmd-1", false,
                                                 "busy", &target);
       },
       [](const pv::ChannelMessage& m) {
         const auto& intent = m.session_message_result_intent();
         EXPECT_EQ(intent.target_history_id(), "h7");
         EXPECT_EQ(intent.command_id(), "cmd-1");
         EXPECT_FALSE(intent.accepted());
         EXPECT_EQ(intent.error_message(), "busy");
         EXPECT_EQ(intent.target().history_id(), "h7");
       }},
      {"tool control result",
       [&] {
         return s.SendToolControlResultIntent(ctx, c, subject, Sender(), "w1", "h1", "item-1",
                                              "cmd-2", true, "");
       },
       [](const pv::ChannelMessage& m) {
         EXPECT_EQ(m.tool_control_result_intent().history_item_id(), "item-1");
         EXPECT_TRUE(m.tool_control_result_intent().accepted());
       }},
      {"notification resolved",
       [&] {
         pv::SessionRef session;
         session.set_history_id("h1");
         return s.SendSessionNotificationResolvedIntent(ctx, c, subject, Sender(), session,
                                                        {"n1", "n2"});
       },
       [](const pv::ChannelMessage& m) {
         const auto& intent = m.session_notification_resolved_intent();
         EXPECT_EQ(intent.session().history_id(), "h1");
         EXPECT_EQ(intent.notification_ids_size(), 2);
       }},
      {"client action: inbox before screen, no request id",
       [&] {
         entities::ClientActionIntent action;
         action.TargetChannelUserID = "phone-1";
         action.OpenScreen = std::make_shared<entities::OpenScreenAction>();
         action.OpenScreen->Screen = 2;
         action.OpenInbox = std::make_shared<entities::OpenInboxAction>();
         action.OpenInbox->ThreadID = "thread-1";
         return s.SendClientActionIntent(ctx, c, subject, Sender(), action);
       },
       [](const pv::ChannelMessage& m) {
         const auto& intent = m.client_action_intent();
         EXPECT_EQ(intent.target_channel_user_id(), "phone-1");
         EXPECT_EQ(intent.action_case(), pv::ClientActionIntent::kOpenInbox);
         EXPECT_EQ(intent.open_inbox().thread_id(), "thread-1");
         EXPECT_TRUE(intent.request_id().empty());
         EXPECT_TRUE(intent.reply_public_key().empty());
       }},
      {"history update",
       [&] {
         StepHistoryUpdate update;
         update.WorkflowID = "w1";
         update.HistoryID = "h1";
         update.HistoryItemRefs.push_back({"i1", entities::Time::FromUnix(1767225650)});
         update.HistoryItems.push_back(ErrorItem("i1"));
         update.Revision = 7;
         update.BackgroundToolItemIDs = {"bg-1"};
         update.WorkstationSetup.emplace();
         update.WorkstationSetup->set_question("Which folder?");
         update.SessionMetadata = std::make_shared<entities::WorkflowSessionMetadata>();
         update.SessionMetadata->VoiceStreamingEnabled = true;
         return s.SendStepHistoryUpdateIntent(ctx, c, subject, Sender(), update);
       },
       [](const pv::ChannelMessage& m) {
         const auto& intent = m.step_history_update_intent();
         EXPECT_EQ(intent.workflow_id(), "w1");
         EXPECT_EQ(intent.history_item_refs(0).id(), "i1");
         EXPECT_EQ(intent.history_items(0).id(), "i1");
         EXPECT_EQ(intent.revision(), 7u);
         EXPECT_EQ(intent.background_tool_item_ids(0), "bg-1");
         EXPECT_EQ(intent.workstation_setup().question(), "Which folder?");
         EXPECT_TRUE(intent.session_metadata().voice_streaming_enabled());
         EXPECT_FALSE(intent.has_compaction_availability());
       }},
      {"prepared coding message",
       [&] {
         pv::ChannelMessage message;
         *message.mutable_from() = Sender();
         message.mutable_coding_thread_context_content_intent()->set_request_id("r9");
         return s.SendCodingMessage(ctx, c, subject, message);
       },
       [](const pv::ChannelMessage& m) {
         EXPECT_EQ(m.coding_thread_context_content_intent().request_id(), "r9");
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto sent = test.send();
    ASSERT_TRUE(sent) << sent.error().message();
    const Published published = Next();
    EXPECT_EQ(published.subject, kSessionSubject);
    EXPECT_TRUE(rules::ids::ParseUuid(published.event.id()).has_value());
    test.check(published.event.message());
  }
}

TEST_F(IntentsTest, FailuresBeforeAnythingIsSent) {
  // Not signed in: any publish would fail with ErrReconnecting, so these errors come first.
  WebSocketService service(api_.Connect(), token_, nullptr);
  auto connection = service.Connect(ctx_, "ws", server_.host(), "/ws");
  ASSERT_TRUE(connection);
  WebSocketConnection& c = **connection;
  const std::string subject(kSubject);

  auto no_action =
      service.SendClientActionIntent(ctx_, c, subject, Sender(), entities::ClientActionIntent());
  ASSERT_FALSE(no_action);
  EXPECT_EQ(no_action.error().message(), "client action intent has no action");

  entities::SessionHistoryItem no_details;
  no_details.ID = "i1";
  auto answer =
      service.SendAttendanceResponseIntent(ctx_, c, subject, Sender(), {no_details}, "h1",
                                           pv::VIRIR_SESSION_KIND_WORKFLOW, nullptr, nullptr);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error().message(),
            "failed to convert session history items to proto: failed to convert session history "
            "item 0: unknown session history item details type: <nil>");

  StepHistoryUpdate update;
  update.HistoryItems.push_back(no_details);
  const auto proto = update.Proto();
  ASSERT_FALSE(proto);
  EXPECT_EQ(proto.error().message(),
            "failed to convert step history update intent to proto: failed to convert session "
            "history items: failed to convert session history item 0: unknown session history "
            "item details type: <nil>");
  auto history = service.SendStepHistoryUpdateIntent(ctx_, c, subject, Sender(), update);
  ASSERT_FALSE(history);
  EXPECT_EQ(history.error().message(), proto.error().message());

  // A publish error of a client action is wrapped, and no request stays behind.
  pv::ClientActionIntent intent;
  auto request = service.RequestClientAction(ctx_, c, subject, Sender(), intent);
  ASSERT_FALSE(request);
  EXPECT_EQ(request.error().message(),
            "send client action: failed to send WebSocket message: WebSocket is reconnecting and "
            "not signed in to NATS yet");
  EXPECT_TRUE(request.error().Is(ErrReconnecting));
  pv::ClientActionResultIntent late;
  late.set_request_id(intent.request_id());
  EXPECT_FALSE(service.DeliverClientActionResult(late));
}

TEST_F(IntentsTest, AClientActionGetsTheDevicesResultWhateverItsStatus) {
  SignIn();
  pv::ClientActionIntent intent;
  intent.set_target_channel_user_id("phone-1");
  intent.mutable_get_device_location();
  auto waiting = std::async(std::launch::async, [&] {
    return service_->RequestClientAction(ctx_.WithTimeout(1h), *connection_, std::string(kSubject),
                                         Sender(), intent);
  });
  const Published request = Next();
  const pv::ClientActionIntent& sent = request.event.message().client_action_intent();
  ASSERT_TRUE(rules::ids::ParseUuid(sent.request_id()).has_value()) << sent.request_id();
  EXPECT_NE(sent.request_id(), request.event.id());
  EXPECT_EQ(sent.target_channel_user_id(), "phone-1");
  EXPECT_TRUE(sent.has_get_device_location());

  // A result for another request reaches the session; the device's own result is taken by the
  // waiting request and does not.
  peer_->SendBinary(Msg(ResultEvent("someone-else", pv::CLIENT_ACTION_RESULT_STATUS_SUCCESS)));
  peer_->SendBinary(Msg(ResultEvent(sent.request_id(), pv::CLIENT_ACTION_RESULT_STATUS_DENIED)));
  auto result = waiting.get();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(result->status(), pv::CLIENT_ACTION_RESULT_STATUS_DENIED);
  EXPECT_EQ(result->request_id(), sent.request_id());
  EXPECT_EQ(intent.request_id(), sent.request_id());  // the caller sees its request id

  // A second result with the same id finds nobody waiting.
  pv::ClientActionResultIntent again;
  again.set_request_id(sent.request_id());
  EXPECT_FALSE(service_->DeliverClientActionResult(again));
  EXPECT_FALSE(service_->DeliverClientActionResult(pv::ClientActionResultIntent()));

  // Frames are handled in order: once a later frame reaches the session, the two results have.
  pv::ChannelEvent marker;
  marker.set_id("marker");
  marker.mutable_message()->mutable_session_error_intent();
  peer_->SendBinary(Msg(marker));
  for (int i = 0; i < 1000 && (Handled().empty() || Handled().back().id() != "marker"); ++i) {
    std::this_thread::sleep_for(5ms);
  }
  std::vector<std::string> ids;
  for (const auto& event : Handled()) ids.push_back(event.id());
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "result-someone-else"), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "result-" + sent.request_id()), 0);
  EXPECT_EQ(ids.back(), "marker");
}

TEST_F(IntentsTest, AClientActionNobodyAnswersEndsWithTheContextAndALateResultIsRefused) {
  SignIn();
  pv::ClientActionIntent intent;
  intent.mutable_request_notification_permission();
  auto result = service_->RequestClientAction(ctx_.WithTimeout(60s), *connection_,
                                              std::string(kSubject), Sender(), intent);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(), "the device did not answer: context deadline exceeded");
  EXPECT_TRUE(result.error().Is(base::kDeadlineExceeded));
  pv::ClientActionResultIntent late;
  late.set_request_id(intent.request_id());
  EXPECT_FALSE(service_->DeliverClientActionResult(late));
}

TEST_F(IntentsTest, ClientActionsWaitSideBySide) {
  SignIn();
  std::vector<pv::ClientActionIntent> intents(2);
  std::vector<std::future<base::Result<pv::ClientActionResultIntent>>> waiting;
  for (auto& intent : intents) {
    waiting.push_back(std::async(std::launch::async, [&] {
      return service_->RequestClientAction(ctx_.WithTimeout(1h), *connection_,
                                           std::string(kSubject), Sender(), intent);
    }));
  }
  const std::string a = Next().event.message().client_action_intent().request_id();
  const std::string b = Next().event.message().client_action_intent().request_id();
  ASSERT_NE(a, b);
  // Answered in the other order, each request takes its own result.
  auto answer = [](const std::string& id) {
    pv::ChannelEvent event = ResultEvent(id, pv::CLIENT_ACTION_RESULT_STATUS_SUCCESS);
    event.mutable_message()->mutable_client_action_result_intent()->set_error_message(id);
    return Msg(event);
  };
  peer_->SendBinary(answer(b));
  peer_->SendBinary(answer(a));
  for (std::size_t i = 0; i < 2; ++i) {
    auto result = waiting[i].get();
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->error_message(), intents[i].request_id());
  }
}

TEST_F(IntentsTest, InASealedSessionOnlyTheAlwaysClearIntentsTravelInClear) {
  histories::v1::GetHistoryResponse history;
  history.mutable_history()->set_sealed(true);
  api_.Reply(kGetHistory, history);
  users::v1::ContentKeyring keyring;
  auto* key = keyring.add_keys();
  key->set_epoch(1);
  key->set_key(std::string(32, 'k'));
  auto sealing = std::make_shared<zeru::ContentSealing>(
      api_.Connect(), token_,
      [keyring](const base::Context&) -> base::Result<std::string> {
        return keyring.SerializeAsString();
      },
      ctx_.shared_clock(), [](std::string_view) {});
  SignIn(sealing);
  const std::string subject(kSubject);
  WebSocketService& s = *service_;

  struct Case {
    const char* name;
    std::function<base::Result<void>()> send;
    bool sealed;
  } cases[] = {
      {"roll call",
       [&] { return s.SendAttendanceRequestIntent(ctx_, *connection_, subject, Sender()); }, false},
      {"empty roll-call answer",
       [&] {
         return s.SendAttendanceResponseIntent(ctx_, *connection_, subject, Sender(), {}, "h1",
                                               pv::VIRIR_SESSION_KIND_WORKFLOW, nullptr, nullptr);
       },
       false},
      {"roll-call answer with items",
       [&] {
         return s.SendAttendanceResponseIntent(ctx_, *connection_, subject, Sender(),
                                               {ErrorItem("i1")}, "h1",
                                               pv::VIRIR_SESSION_KIND_WORKFLOW, nullptr, nullptr);
       },
       true},
      {"session error",
       [&] {
         return s.SendSessionErrorIntent(ctx_, *connection_, subject, Sender(), "w1", "h1",
                                         "secret", "s1");
       },
       true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto sent = test.send();
    ASSERT_TRUE(sent) << sent.error().message();
    const Published published = Next();
    EXPECT_EQ(rules::sealing::HasSealedMessage(published.event), test.sealed);
    if (test.sealed) {
      EXPECT_EQ(published.event.message().intent_case(), pv::ChannelMessage::INTENT_NOT_SET);
      EXPECT_EQ(published.event.SerializeAsString().find("secret"), std::string::npos);
    } else {
      EXPECT_EQ(published.event.message().attendance_request_intent().user().id() +
                    published.event.message().attendance_response_intent().user().id(),
                Agent().ID);
    }
  }
}

}  // namespace
}  // namespace networking
