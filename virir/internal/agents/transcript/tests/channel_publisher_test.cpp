// The transcript's publications over the real live-channel client, against the local
// environment on the fixed port 6000: a phone subscribed to the account and session subjects
// hears each intent as the agent's own channel user.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>

#include "pubsub/v1/pubsub_types.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/local_stack.h"
#include "users/v1/content_encryption.pb.h"
#include "virir/internal/agents/transcript/publisher.h"
#include "virir/internal/agents/transcript/tests/items.h"
#include "virir/internal/agents/transcript/transcript.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace transcript {
namespace {

using namespace std::chrono_literals;
using namespace transcript::testing;
namespace pv = pubsub::v1;

// Debian's c-ares leaks a few bytes per lookup of "localhost"; the native resolver does not.
[[maybe_unused]] const bool native_resolver = setenv("GRPC_DNS_RESOLVER", "native", 0) == 0;

constexpr char kAccount[] = "user.u1.workflows";
constexpr char kSession[] = "user.u1.session.h-live";

class LiveView : public SessionView {
 public:
  bool Connected() const override { return true; }
  ContentSubject SessionContentSubject() override { return {kSession, true}; }
  std::string AccountSubject() const override { return kAccount; }
  SessionFacts Facts() const override {
    SessionFacts facts;
    facts.workflow_running = true;
    facts.workflow_id = "wf";
    facts.workflow_title = "Release notes";
    facts.history_id = "h-live";
    facts.kind = kWorkflowKind;
    return facts;
  }
  void OpenSessionViewer(std::string_view) override {}
  void CloseSessionViewer(std::string_view) override {}
  void RegisterChannelUser(const pv::WorkflowChannelUser&) override {}
};

class ChannelPublisherTest : public ::testing::Test {
 protected:
  ChannelPublisherTest() {
    networking::Manager::Dependencies dependencies;
    dependencies.request_keyring = [](const base::Context&) -> base::Result<std::string> {
      users::v1::ContentKeyring keyring;
      auto* key = keyring.add_keys();
      key->set_epoch(1);
      key->set_key(std::string(32, 'k'));
      return keyring.SerializeAsString();
    };
    auto manager = networking::NewManager(
        networking::NewConfig("direri-agent-test", std::string(testkit::FakeApiServer::kToken),
                              "u1", "local", ""),
        dependencies);
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
    agent_.ID = "01JAGENT0000000000000000AA";
    agent_.Name = "Release notes";
    agent_.DeviceType = entities::DeviceType::kVirir;
    agent_.HistoryID = "h-live";
  }
  ~ChannelPublisherTest() override {
    if (run_.valid()) {
      cancel_();
      run_.wait();
    }
  }

  void SignIn() {
    auto connection = manager_->GetWebSocketService().Connect(ctx_, "ws", "localhost:6000", "/ws");
    ASSERT_TRUE(connection) << connection.error().message();
    connection_ = *connection;
    auto [run_ctx, cancel] = ctx_.WithCancel();
    cancel_ = cancel;
    run_ = std::async(std::launch::async, [this, run_ctx] {
      return manager_->GetWebSocketService().HandleConnection(run_ctx, *connection_, "u1", agent_,
                                                              nullptr, ready_);
    });
    ASSERT_TRUE(ready_->Wait(ctx_.WithTimeout(30s)));
  }

  // The next message on `peer` that carries the intent `intent_case`, with its subject.
  static std::pair<std::string, pv::ChannelMessage> Next(
      testkit::NatsTestClient& peer, pv::ChannelMessage::IntentCase intent_case) {
    for (int i = 0; i < 20; ++i) {
      auto message = peer.NextMessage(20s);
      if (!message) {
        ADD_FAILURE() << message.error().message();
        return {};
      }
      pv::ChannelEvent event;
      if (!event.ParseFromString(message->payload)) continue;
      if (event.message().intent_case() == intent_case) return {message->subject, event.message()};
    }
    ADD_FAILURE() << "no message with intent " << intent_case;
    return {};
  }

  testkit::LocalStack stack_;
  const base::Context ctx_;
  std::unique_ptr<networking::Manager> manager_;
  entities::WorkflowChannelUser agent_;
  std::shared_ptr<networking::WebSocketConnection> connection_;
  std::shared_ptr<networking::ReadySignal> ready_ = std::make_shared<networking::ReadySignal>();
  std::function<void()> cancel_;
  std::future<base::Result<void>> run_;
};

TEST_F(ChannelPublisherTest, APhoneHearsUpdatesSummariesRollCallsPagesAndSearches) {
  auto peer = stack_.ConnectWebSocketClient();
  ASSERT_TRUE(peer) << peer.error().message();
  ASSERT_TRUE((*peer)->Subscribe(kAccount, "1"));
  ASSERT_TRUE((*peer)->Subscribe(kSession, "2"));
  ASSERT_TRUE((*peer)->Flush());
  SignIn();

  LiveView view;
  ChannelPublisher publisher(
      manager_->GetWebSocketService(), [this] { return connection_; }, agent_);
  std::vector<std::string> lines;
  Transcript transcript(
      ctx_, view, publisher, nullptr, nullptr,
      {.print = [&](std::string_view line) { lines.emplace_back(line); }, .log = {}});
  transcript.AddToHistories(SessionStart("start", 1));
  transcript.AddToHistories(Question("q", "s1", entities::NeedUserFeedbackType::kVirirAsk, 2));

  transcript.SendHistoryUpdate("wf", "h-live");
  auto [update_subject, update] = Next(**peer, pv::ChannelMessage::kStepHistoryUpdateIntent);
  EXPECT_EQ(update_subject, kSession);
  EXPECT_EQ(update.from().id(), agent_.ID);
  EXPECT_EQ(update.step_history_update_intent().history_items_size(), 2);
  EXPECT_EQ(update.step_history_update_intent().revision(), 1u);

  auto [summary_subject, summary] = Next(**peer, pv::ChannelMessage::kWorkflowSessionSummaryIntent);
  EXPECT_EQ(summary_subject, kAccount);
  EXPECT_EQ(summary.workflow_session_summary_intent().summary().status(),
            pv::WORKFLOW_SESSION_STATUS_WAITING_FOR_INPUT);
  EXPECT_EQ(summary.workflow_session_summary_intent().summary().workflow_title(), "Release notes");

  pv::WorkflowChannelUser phone;
  phone.set_id("phone-1");
  phone.set_device_type(pv::DEVICE_TYPE_MOBILE);
  transcript.AnswerRollCall(&phone);
  auto [roll_subject, roll] = Next(**peer, pv::ChannelMessage::kAttendanceResponseIntent);
  EXPECT_EQ(roll_subject, kAccount);
  EXPECT_EQ(roll.attendance_response_intent().session_history_items_size(), 2);
  EXPECT_EQ(roll.attendance_response_intent().workflow_session_summary().revision(), 2u);

  pv::WorkflowSessionDetailRequestIntent open;
  open.set_history_id("h-live");
  open.set_request_id("r1");
  open.set_action(pv::WORKFLOW_SESSION_DETAIL_ACTION_OPEN);
  transcript.HandleSessionDetailRequest("phone-1", &open);
  auto [page_subject, page] = Next(**peer, pv::ChannelMessage::kWorkflowSessionDetailPageIntent);
  EXPECT_EQ(page_subject, kSession);
  EXPECT_EQ(page.workflow_session_detail_page_intent().snapshot().history_items_size(), 2);
  EXPECT_EQ(page.workflow_session_detail_page_intent().target_channel_user_id(), "phone-1");

  pv::WorkflowSessionSearchRequestIntent search;
  search.set_request_id("s1");
  search.set_query("anything");
  transcript.HandleSessionSearchRequest("phone-1", search);
  auto [search_subject, result] =
      Next(**peer, pv::ChannelMessage::kWorkflowSessionSearchResultIntent);
  EXPECT_EQ(search_subject, kAccount);
  EXPECT_EQ(result.workflow_session_search_result_intent().request_id(), "s1");
  EXPECT_FALSE(result.workflow_session_search_result_intent().matched());
  EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace transcript
