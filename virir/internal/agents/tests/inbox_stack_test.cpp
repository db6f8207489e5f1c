// The session's inbox and tool control on the live channel of the local environment (port
// 6000): a phone's message is accepted and answers the waiting step, and the refusals reach the
// phone with their texts.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "pubsub/v1/pubsub_types.pb.h"
#include "pubsub/v1/session_message_types.pb.h"
#include "testkit/demo_stack/demo_stack.h"
#include "testkit/local_stack.h"
#include "testkit/nats_test_client.h"
#include "virir/internal/agents/handlers/line_editor.h"
#include "virir/internal/agents/handlers/session_exit.h"
#include "virir/internal/agents/tests/agent_test_support.h"
#include "virir/internal/agents/tests/native_resolver.h"
#include "virir/internal/agents/tests/phone_test_support.h"
#include "virir/internal/agents/virir.h"
#include "virir/internal/networking/config.h"
#include "virir/internal/networking/manager.h"

namespace agents {
namespace {

using namespace std::chrono_literals;
namespace pv = pubsub::v1;
using namespace test_support;

constexpr char kAgentId[] = "01JAGENT0000000000000000AA";
constexpr char kHistory[] = "h-inbox";
constexpr char kWorkflow[] = "wf-ask";

// A phone on the user's subjects that answers nothing by itself.
class Phone {
 public:
  explicit Phone(testkit::LocalStack& stack) { client_ = ConnectPhone(stack); }

  void Publish(pv::ChannelMessage message) {
    ASSERT_TRUE(client_->Publish(kPhoneAccount,
                                 PhoneEvent(std::move(message), next_id_++).SerializeAsString()));
  }

  // The next message carrying `intent_case`; the ones before it are skipped.
  pv::ChannelMessage Next(pv::ChannelMessage::IntentCase intent_case) {
    for (int i = 0; i < 100; ++i) {
      auto message = client_->NextMessage(20s);
      if (!message) {
        ADD_FAILURE() << message.error().message();
        return {};
      }
      pv::ChannelEvent event;
      if (!event.ParseFromString(message->payload) || !event.has_message()) continue;
      if (event.message().intent_case() == intent_case) return event.message();
    }
    ADD_FAILURE() << "no message with intent " << intent_case;
    return {};
  }

 private:
  std::unique_ptr<testkit::NatsTestClient> client_;
  int next_id_ = 0;
};

class InboxStackTest : public ::testing::Test {
 protected:
  InboxStackTest() {
    testkit::ScriptDemo(stack_.api());
    auto manager = NewLocalManager(std::string(testkit::FakeApiServer::kToken),
                                   std::string(testkit::kDemoUserId));
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
    agent_ =
        New(*manager_, OnlineUser(kAgentId, "Demo agent", entities::DeviceType::kVirir, kHistory),
            {}, "ws-1", repositories::Session(), SessionOptions(ctx_, &editor_, [](int) {}));
  }

  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 600; ++i) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // The answer text of the newest "user_input" item, or "".
  std::string LatestAnswer() {
    auto items = agent_->GetHistories();
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      const auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&it->Details);
      if (input != nullptr && input->InputIntent) return input->InputIntent->Feedback;
    }
    return "";
  }

  testkit::LocalStack stack_;
  const base::Context ctx_;
  std::unique_ptr<networking::Manager> manager_;
  handlers::NullLineEditor editor_;
  std::unique_ptr<Virir> agent_;
};

TEST_F(InboxStackTest, MessagesAndToolControlAreAnsweredOnTheChannel) {
  Phone phone(stack_);
  auto [run_ctx, cancel_run] = ctx_.WithCancel();
  // One step that asks and then asks again, until the run is cancelled.
  const entities::Workflow workflow = AskingWorkflow(kWorkflow, "Dessert", "ask", "Which dessert?");
  auto run = std::async(std::launch::async, [&] { return agent_->Run(run_ctx, workflow); });
  ASSERT_TRUE(WaitFor(
      [&] { return agent_->GetStatus() == handlers::VirirWorkflowStatus::PendingUserInput; }));

  // The phone views the session, so history updates reach it.
  pv::ChannelMessage open;
  auto* request = open.mutable_workflow_session_detail_request_intent();
  request->set_history_id(kHistory);
  request->set_request_id("r1");
  request->set_action(pv::WORKFLOW_SESSION_DETAIL_ACTION_OPEN);
  request->set_limit(500);
  phone.Publish(open);
  phone.Next(pv::ChannelMessage::kWorkflowSessionDetailPageIntent);

  // A typed message: accepted, then taken as the waiting step's answer.
  pv::ChannelMessage typed;
  auto* message = typed.mutable_workflow_user_message_intent();
  message->set_workflow_id(kWorkflow);
  message->set_history_id(kHistory);
  message->set_command_id("m1");
  message->set_text("Crème brûlée");
  message->set_source(pv::USER_INPUT_SOURCE_KEYBOARD);
  phone.Publish(typed);
  auto result = phone.Next(pv::ChannelMessage::kWorkflowUserMessageResultIntent)
                    .workflow_user_message_result_intent();
  EXPECT_EQ(result.command_id(), "m1");
  EXPECT_EQ(result.workflow_id(), kWorkflow);
  EXPECT_EQ(result.history_id(), kHistory);
  EXPECT_TRUE(result.accepted()) << result.error_message();
  EXPECT_EQ(result.error_message(), "");
  auto update = phone.Next(pv::ChannelMessage::kStepHistoryUpdateIntent);
  EXPECT_EQ(update.step_history_update_intent().history_id(), kHistory);
  ASSERT_TRUE(WaitFor([&] { return LatestAnswer() == "Crème brûlée"; })) << LatestAnswer();

  // Withdrawing it now is too late.
  pv::ChannelMessage cancel;
  auto* withdraw = cancel.mutable_workflow_user_message_cancel_intent();
  withdraw->set_workflow_id(kWorkflow);
  withdraw->set_history_id(kHistory);
  withdraw->set_command_id("cancel-1");
  withdraw->set_message_command_id("m1");
  phone.Publish(cancel);
  result = phone.Next(pv::ChannelMessage::kWorkflowUserMessageResultIntent)
               .workflow_user_message_result_intent();
  EXPECT_EQ(result.command_id(), "cancel-1");
  EXPECT_FALSE(result.accepted());
  EXPECT_EQ(result.error_message(), "the message was already delivered");

  // A message for another workflow is refused.
  message->set_workflow_id("wf-other");
  message->set_command_id("m2");
  phone.Publish(typed);
  result = phone.Next(pv::ChannelMessage::kWorkflowUserMessageResultIntent)
               .workflow_user_message_result_intent();
  EXPECT_EQ(result.command_id(), "m2");
  EXPECT_EQ(result.error_message(), "the message does not match the running workflow");

  // A session message that claims to come from this session itself.
  pv::ChannelMessage self;
  auto* session_message = self.mutable_session_message_intent();
  session_message->set_command_id("s1");
  session_message->set_target_history_id(kHistory);
  session_message->set_text("hello me");
  session_message->mutable_origin()->set_history_id(kHistory);
  phone.Publish(self);
  auto session_result =
      phone.Next(pv::ChannelMessage::kSessionMessageResultIntent).session_message_result_intent();
  EXPECT_EQ(session_result.command_id(), "s1");
  EXPECT_EQ(session_result.target_history_id(), kHistory);
  EXPECT_FALSE(session_result.accepted());
  EXPECT_EQ(session_result.error_message(), "a session can't message itself");
  EXPECT_EQ(session_result.target().history_id(), kHistory);
  EXPECT_EQ(session_result.target().kind(), common::v1::SESSION_PEER_KIND_WORKFLOW);
  EXPECT_EQ(session_result.target().name(), "Dessert");
  EXPECT_EQ(session_result.target().workflow_id(), kWorkflow);

  // A stop request for a tool that is not running.
  pv::ChannelMessage stop;
  auto* control = stop.mutable_tool_control_intent();
  control->set_workflow_id(kWorkflow);
  control->set_step_id("ask");
  control->set_history_id(kHistory);
  control->set_history_item_id("item-gone");
  control->set_command_id("t1");
  control->set_action(pv::TOOL_CONTROL_ACTION_FORCE_STOP);
  phone.Publish(stop);
  auto tool_result =
      phone.Next(pv::ChannelMessage::kToolControlResultIntent).tool_control_result_intent();
  EXPECT_EQ(tool_result.command_id(), "t1");
  EXPECT_EQ(tool_result.history_item_id(), "item-gone");
  EXPECT_FALSE(tool_result.accepted());
  EXPECT_EQ(tool_result.error_message(), "the tool has already finished");

  // A running tool's cancel is accepted.
  auto running = agent_->BeginToolRun(kWorkflow, "ask", kHistory, "item-live", "shell");
  control->set_history_item_id("item-live");
  control->set_command_id("t2");
  control->set_action(pv::TOOL_CONTROL_ACTION_CANCEL);
  phone.Publish(stop);
  tool_result =
      phone.Next(pv::ChannelMessage::kToolControlResultIntent).tool_control_result_intent();
  EXPECT_EQ(tool_result.command_id(), "t2");
  EXPECT_TRUE(tool_result.accepted()) << tool_result.error_message();
  EXPECT_TRUE(running->Interrupted().Fired());

  cancel_run();
  (void)run.get();
}

}  // namespace
}  // namespace agents
