// The workflow session agent in process against the local environment on the fixed port 6000:
// a phone on the user's subjects, the fake API saving the history, and the leave sequence's
// exit recorded instead of ending the test.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "histories/v1/histories_api.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/sealing/keyring.h"
#include "schemas/rules/sealing/live_sealing.h"
#include "testkit/demo_stack/demo_stack.h"
#include "testkit/local_stack.h"
#include "testkit/nats_test_client.h"
#include "testkit/scripted_llm_manager.h"
#include "users/v1/content_encryption.pb.h"
#include "virir/internal/agents/handlers/session_exit.h"
#include "virir/internal/agents/tests/agent_test_support.h"
#include "virir/internal/agents/tests/native_resolver.h"
#include "virir/internal/agents/tests/phone_test_support.h"
#include "virir/internal/agents/virir.h"
#include "virir/internal/entities/serializers/workflow.h"
#include "virir/internal/networking/config.h"
#include "virir/internal/networking/manager.h"

namespace agents {
namespace {

using namespace std::chrono_literals;
namespace pv = pubsub::v1;
using namespace test_support;

constexpr std::string_view kUpsertHistory = "/histories.v1.HistoriesAPI/UpsertHistory";
constexpr std::string_view kGetHistory = "/histories.v1.HistoriesAPI/GetHistory";
const std::string kContentKey(32, 'k');

class VirirStackTest : public ::testing::Test {
 protected:
  VirirStackTest() {
    testkit::ScriptDemo(stack_.api());
    auto manager = NewLocalManager(std::string(testkit::FakeApiServer::kToken),
                                   std::string(testkit::kDemoUserId));
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
  }

  // Every session of the account is sealed with the one key of epoch 1.
  void UseSealing() {
    histories::v1::GetHistoryResponse history;
    history.mutable_history()->set_sealed(true);
    stack_.api().Reply(kGetHistory, history);
    networking::Manager::Dependencies dependencies;
    dependencies.request_keyring = [](const base::Context&) -> base::Result<std::string> {
      users::v1::ContentKeyring keyring;
      auto* key = keyring.add_keys();
      key->set_epoch(1);
      key->set_key(kContentKey);
      return keyring.SerializeAsString();
    };
    auto manager = NewLocalManager(std::string(testkit::FakeApiServer::kToken),
                                   std::string(testkit::kDemoUserId), dependencies);
    ASSERT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
  }

  void RunViewerScenario(bool sealed);

  entities::Workflow Demo() {
    auto proto = testkit::DemoWorkflow(testkit::kDemoWorkflowId);
    auto workflow = serializers::Serializer().FromProto(&proto);
    EXPECT_TRUE(workflow && *workflow);
    return **workflow;
  }

  std::unique_ptr<Virir> MakeAgent(const std::string& history_id) {
    auto agent = OnlineUser("01JAGENT0000000000000000AA", "Demo agent",
                            entities::DeviceType::kVirir, history_id);
    auto mac = OnlineUser("ws-1", "Studio Mac", entities::DeviceType::kDesktop, history_id);
    AgentOptions options = SessionOptions(ctx_, &editor_, exits_.Function());
    options.print = [this](std::string_view line) { agent_lines_.Add(line); };
    auto virir = New(*manager_, agent, mac, "ws-1", repositories::Session(), options);
    virir->SetLLMManager(std::make_shared<testkit::ScriptedLLMManager>(virir.get()));
    return virir;
  }

  std::unique_ptr<testkit::DemoPhone> StartPhone() {
    auto client = testkit::NatsTestClient::DialTcp(stack_.nats().client_port());
    EXPECT_TRUE(client) << client.error().message();
    const auto user = stack_.nats().NewUser();
    EXPECT_TRUE((*client)->SignIn(user.jwt, user.seed, /*echo=*/false));
    testkit::DemoPhone::Options options;
    options.print = [this](std::string_view line) { phone_lines_.Add(line); };
    auto phone = testkit::DemoPhone::Start(std::move(*client), options);
    EXPECT_TRUE(phone) << phone.error().message();
    return std::move(*phone);
  }

  std::vector<histories::v1::UpsertHistoryRequest> Saves() {
    std::vector<histories::v1::UpsertHistoryRequest> saves;
    for (const auto& call : stack_.api().CallsTo(kUpsertHistory)) {
      saves.push_back(static_cast<const histories::v1::UpsertHistoryRequest&>(*call.request));
    }
    return saves;
  }

  testkit::LocalStack stack_;
  const base::Context ctx_;
  std::unique_ptr<networking::Manager> manager_;
  handlers::NullLineEditor editor_;
  ExitRecorder exits_;
  Lines agent_lines_;
  Lines phone_lines_;
};

// The whole road of a turn-free session: announced, a roll call answered, a step tool run, the
// step's question answered from the phone, the steps walked to the final mark, the history saved
// as ended and the channel left with status 0.
TEST_F(VirirStackTest, RunsTheDemoWorkflowToItsEnd) {
  auto phone = StartPhone();
  auto agent = MakeAgent("h1");
  const entities::Workflow workflow = Demo();
  auto run = std::async(std::launch::async, [&] { return agent->Run(ctx_, workflow); });

  ASSERT_GE(phone_lines_.WaitFor("attendance_request_intent"), 0) << phone_lines_.Joined();
  ASSERT_GE(phone_lines_.WaitFor("starting_workflow_intent"), 0) << phone_lines_.Joined();
  // The phone answered the roll call as a mobile device: it is a full viewer now, and the
  // history reaches it with the question of the first step.
  ASSERT_GE(phone_lines_.WaitFor("user_input"), 0) << phone_lines_.Joined();
  EXPECT_GE(phone_lines_.WaitFor("tool_call"), 0) << phone_lines_.Joined();
  bool typed = false;
  for (int i = 0; i < 100 && !typed; ++i) {
    typed = phone->Type("blue").has_value();
    if (!typed) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(typed);
  // The demo's later step asks as well.
  int answered = phone_lines_.WaitFor("step_user_feedback_intent");
  ASSERT_GE(answered, 0) << phone_lines_.Joined();

  ASSERT_TRUE(exits_.WaitForExit()) << agent_lines_.Joined() << phone_lines_.Joined();
  auto result = run.get();
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().Is(handlers::kSessionEnded)) << result.error().message();
  {
    std::lock_guard lock(exits_.mutex);
    EXPECT_EQ(exits_.statuses, std::vector<int>{0});
  }
  EXPECT_GE(phone_lines_.WaitFor("leave Demo agent"), 0) << phone_lines_.Joined();
  EXPECT_GE(phone_lines_.WaitFor("step_completed"), 0) << phone_lines_.Joined();

  auto saves = Saves();
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves.back().history_id(), "h1");
  EXPECT_TRUE(saves.back().ended());
  EXPECT_EQ(saves.back().revision(), static_cast<std::int64_t>(saves.size()));
  // The end resets the session's state.
  EXPECT_TRUE(agent->GetHistories().empty());
  EXPECT_EQ(agent->GetStatus(), handlers::VirirWorkflowStatus::PendingStartWorkflow);
  EXPECT_FALSE(agent->GetCurrentWorkflow());
}

// A phone on the user's subjects that answers nothing by itself.
class RawPhone {
 public:
  explicit RawPhone(testkit::LocalStack& stack) {
    client_ = ConnectPhone(stack);
    EXPECT_TRUE(keyring_.Add(1, kContentKey));
  }

  void Publish(pv::ChannelMessage message) {
    pv::ChannelEvent event = PhoneEvent(std::move(message), next_id_++);
    if (seal_) {
      auto sealed =
          rules::sealing::SealChannelEvent(event, keyring_, rules::sealing::NonceSource::Derived());
      ASSERT_TRUE(sealed) << sealed.error().message();
      event = std::move(*sealed);
    }
    ASSERT_TRUE(client_->Publish(kPhoneAccount, event.SerializeAsString()));
  }

  // The next message carrying `intent_case`, with its subject; the ones before it are noted.
  std::pair<std::string, pv::ChannelMessage> Next(pv::ChannelMessage::IntentCase intent_case) {
    for (int i = 0; i < 50; ++i) {
      auto message = client_->NextMessage(20s);
      if (!message) {
        ADD_FAILURE() << message.error().message();
        return {};
      }
      pv::ChannelEvent event;
      if (!event.ParseFromString(message->payload) || !event.has_message()) continue;
      if (rules::sealing::HasSealedMessage(event)) {
        ++sealed_;
        auto opened = rules::sealing::OpenChannelEvent(event, keyring_);
        if (!opened) {
          ADD_FAILURE() << opened.error().message();
          continue;
        }
        event = std::move(*opened);
      }
      seen_.push_back(event.message().intent_case());
      if (event.message().intent_case() == intent_case) return {message->subject, event.message()};
    }
    ADD_FAILURE() << "no message with intent " << intent_case;
    return {};
  }
  const std::vector<pv::ChannelMessage::IntentCase>& seen() const { return seen_; }
  // Seals what the phone publishes, as a phone of a sealed account does.
  void Seal() { seal_ = true; }
  // How many of the messages read so far came sealed.
  int sealed() const { return sealed_; }

 private:
  std::unique_ptr<testkit::NatsTestClient> client_;
  std::vector<pv::ChannelMessage::IntentCase> seen_;
  int sealed_ = 0;
  int next_id_ = 0;
  bool seal_ = false;
  rules::sealing::Keyring keyring_;
};

// A session nobody views holds its updates back; a detail view opens the content to the phone,
// the answer to the step's question is saved and found by search regardless of case and accents,
// and a terminate request saves, leaves and exits with status 0.
void VirirStackTest::RunViewerScenario(bool sealed) {
  RawPhone phone(stack_);
  if (sealed) phone.Seal();
  auto agent = MakeAgent("h2");
  // The same question again and again: the session waits until terminated.
  auto workflow = AskingWorkflow("wf-ask", "Dessert", "ask", "Which dessert?");
  // The leave sequence's exit returns here, so the waiting step is ended by cancelling the run.
  auto [run_ctx, cancel_run] = ctx_.WithCancel();
  auto run = std::async(std::launch::async, [&] { return agent->Run(run_ctx, workflow); });

  auto [start_subject, start] = phone.Next(pv::ChannelMessage::kStartingWorkflowIntent);
  EXPECT_EQ(start_subject, kPhoneAccount);
  EXPECT_EQ(start.from().id(), "01JAGENT0000000000000000AA");
  EXPECT_EQ(start.starting_workflow_intent().workflow_id(), "wf-ask");

  // No member answered the roll call: the history updates are held back.
  for (int i = 0; i < 600 && agent->GetStatus() != handlers::VirirWorkflowStatus::PendingUserInput;
       ++i) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_EQ(agent->GetStatus(), handlers::VirirWorkflowStatus::PendingUserInput);
  EXPECT_TRUE(agent->Transcript().historyUpdatesStale());

  pv::ChannelMessage open;
  auto* request = open.mutable_workflow_session_detail_request_intent();
  request->set_history_id("h2");
  request->set_request_id("r1");
  request->set_action(pv::WORKFLOW_SESSION_DETAIL_ACTION_OPEN);
  request->set_limit(500);
  phone.Publish(open);
  auto [page_subject, page] = phone.Next(pv::ChannelMessage::kWorkflowSessionDetailPageIntent);
  EXPECT_EQ(page.workflow_session_detail_page_intent().request_id(), "r1");
  EXPECT_EQ(page.workflow_session_detail_page_intent().target_channel_user_id(), "phone-1");
  EXPECT_GE(page.workflow_session_detail_page_intent().snapshot().history_items_size(), 2);
  for (auto seen : phone.seen()) EXPECT_NE(seen, pv::ChannelMessage::kStepHistoryUpdateIntent);

  pv::ChannelMessage answer;
  auto* feedback = answer.mutable_step_user_feedback_intent();
  feedback->set_workflow_id("wf-ask");
  feedback->set_step_id("ask");
  feedback->set_history_id("h2");
  feedback->set_feedback("Crème BRÛLÉE please");
  feedback->set_type(pv::USER_FEEDBACK_TYPE_USER_INPUT);
  phone.Publish(answer);
  // The viewer now receives the session's updates.
  auto [update_subject, update] = phone.Next(pv::ChannelMessage::kStepHistoryUpdateIntent);
  EXPECT_EQ(update_subject, kPhoneAccount);
  EXPECT_EQ(update.step_history_update_intent().history_id(), "h2");

  for (auto [query, matched] : {std::pair{"creme brulee", true}, std::pair{"tiramisu", false}}) {
    SCOPED_TRACE(query);
    pv::ChannelMessage search;
    auto* search_request = search.mutable_workflow_session_search_request_intent();
    search_request->set_request_id(std::string("s-") + query);
    search_request->set_query(query);
    search_request->add_target_channel_user_ids("01JAGENT0000000000000000AA");
    phone.Publish(search);
    auto [result_subject, result] =
        phone.Next(pv::ChannelMessage::kWorkflowSessionSearchResultIntent);
    EXPECT_EQ(result_subject, kPhoneAccount);
    EXPECT_EQ(result.workflow_session_search_result_intent().matched(), matched);
  }

  pv::ChannelMessage terminate;
  terminate.mutable_terminate_session_intent()->set_channel_user_id("01JAGENT0000000000000000AA");
  terminate.mutable_terminate_session_intent()->set_history_id("h2");
  phone.Publish(terminate);
  ASSERT_TRUE(exits_.WaitForExit()) << agent_lines_.Joined();
  {
    std::lock_guard lock(exits_.mutex);
    EXPECT_EQ(exits_.statuses, std::vector<int>{0});
  }
  auto saves = Saves();
  ASSERT_FALSE(saves.empty());
  EXPECT_EQ(saves.back().history_id(), "h2");
  EXPECT_TRUE(saves.back().ended());
  EXPECT_EQ(saves.back().base_revision() + 1, saves.back().revision());
  cancel_run();
  auto result = run.get();
  EXPECT_FALSE(result);
  // Session content is sealed on the wire when the session seals, and only then.
  if (sealed) {
    EXPECT_GE(phone.sealed(), 4);
  } else {
    EXPECT_EQ(phone.sealed(), 0);
  }
}

TEST_F(VirirStackTest, HoldsUpdatesBackUntilADetailViewAndEndsOnTerminate) {
  RunViewerScenario(/*sealed=*/false);
}

TEST_F(VirirStackTest, TheSameWithContentSealing) {
  UseSealing();
  RunViewerScenario(/*sealed=*/true);
}

entities::OutputItem Item(entities::OutputItemPurpose purpose, std::string value) {
  entities::OutputItem item;
  item.ID = "item-" + value;
  item.Purpose = purpose;
  item.Value = std::move(value);
  return item;
}

entities::WorkflowStep Step(std::string id, std::vector<entities::ExpectedOutput> outputs) {
  entities::WorkflowStep step;
  step.ID = std::move(id);
  step.Title = "Step " + step.ID;
  step.ExpectedOutputs = std::move(outputs);
  return step;
}

entities::ExpectedOutput Output(std::vector<entities::OutputItem> items) {
  entities::ExpectedOutput output;
  output.ID = "out";
  output.OutputItems = std::move(items);
  return output;
}

// How the step loop ends a session that cannot go on: always as a reported session error, saved
// and left with status 0, never a bare exit.
TEST_F(VirirStackTest, StepLoopEndsOnErrorsThroughTheSessionErrorPath) {
  using P = entities::OutputItemPurpose;
  struct Case {
    std::string name;
    std::vector<entities::WorkflowStep> steps;
    std::string error;  // empty: the session ends at its final mark
  };
  const std::vector<Case> cases = {
      {"final mark ends after the step just run",
       {Step("a", {Output({Item(P::kNextStep, "done")})})},
       ""},
      {"unavailable",
       {Step("a", {Output({Item(P::kNextStep, "unavailable")})})},
       "Next step is unavailable"},
      {"missing step", {Step("a", {Output({Item(P::kNextStep, "nowhere")})})}, "No current step"},
      {"empty next step", {Step("a", {Output({})})}, "No current step"},
      {"several expected outputs and no model",
       {Step("a", {Output({Item(P::kNextStep, "done")}), Output({Item(P::kNextStep, "done")})})},
       "Error selecting expected output: Failed to get model params: Model name is empty"},
      {"a direct response",
       {Step("a", {Output({Item(P::kDirectResponse, "say hi"), Item(P::kNextStep, "done")})})},
       "Error processing expected output: response output item item-say hi has no model "
       "metadata"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(exits_.mutex);
      exits_.statuses.clear();
    }
    entities::Workflow workflow;
    workflow.ID = "wf-loop";
    workflow.Title = "Loop";
    workflow.FirstStepID = "a";
    workflow.FinalStepID = "done";
    workflow.Steps = c.steps;
    auto agent = MakeAgent("h-loop-" + std::to_string(++n));
    auto result = agent->Run(ctx_, workflow);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().Is(handlers::kSessionEnded)) << result.error().message();
    {
      std::lock_guard lock(exits_.mutex);
      EXPECT_EQ(exits_.statuses, std::vector<int>{0});
    }
    if (c.error.empty()) {
      EXPECT_TRUE(agent->GetHistories().empty());
      continue;
    }
    auto items = agent->GetHistories();
    ASSERT_FALSE(items.empty());
    const auto* error =
        std::get_if<entities::SessionHistoryItemSessionError>(&items.back().Details);
    ASSERT_NE(error, nullptr) << items.back().Type;
    EXPECT_EQ(error->ErrorIntent->ErrorMessage.rfind(c.error, 0), 0u)
        << error->ErrorIntent->ErrorMessage;
    EXPECT_EQ(error->ErrorIntent->WorkflowID, "wf-loop");
  }
}

// Tokens summing to exactly the cap go on; one more ends the session as a reported error.
TEST_F(VirirStackTest, CostCapEndsTheSessionAsAnError) {
  auto agent = MakeAgent("h-cost");
  entities::LLMConversation conversation;
  conversation.Cost = std::make_shared<entities::LLMCost>();
  conversation.Cost->InputTokens = kMaxSessionTokens - 10;
  conversation.Cost->OutputTokens = 10;
  agent->updateCostsFromConversation(conversation);
  {
    std::lock_guard lock(exits_.mutex);
    EXPECT_TRUE(exits_.statuses.empty());
  }
  conversation.Cost->InputTokens = 1;
  conversation.Cost->OutputTokens = 0;
  agent->updateCostsFromConversation(conversation);
  std::lock_guard lock(exits_.mutex);
  EXPECT_EQ(exits_.statuses, std::vector<int>{0});
  auto items = agent->GetHistories();
  ASSERT_FALSE(items.empty());
  const auto* error = std::get_if<entities::SessionHistoryItemSessionError>(&items.back().Details);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->ErrorIntent->ErrorMessage, "Exceeded max allowed token count: 750000001");
}

}  // namespace
}  // namespace agents
