// Runs in a network namespace of its own, where the local environment's port 6000 is free.
#include "testkit/demo_stack/demo_stack.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "histories/v1/histories_api.grpc.pb.h"
#include "models/v1/models_api.grpc.pb.h"
#include "schemas/services/client.h"
#include "testkit/child_process.h"
#include "testkit/nats_server.h"
#include "users/v1/users_api.grpc.pb.h"
#include "workflows/v1/workflows_api.grpc.pb.h"

namespace testkit {
namespace {

using namespace std::chrono_literals;
namespace pv = pubsub::v1;
namespace wv = workflows::v1;

services::CallOptions WithToken() {
  services::CallOptions options;
  options.timeout = 20s;
  options.metadata = {{"authorization", "Bearer " + std::string(FakeApiServer::kToken)}};
  return options;
}

pv::ChannelEvent Event(std::string id, pv::ChannelMessage message) {
  pv::ChannelEvent event;
  event.set_id(std::move(id));
  *event.mutable_message() = std::move(message);
  return event;
}

pv::WorkflowChannelUser Agent() {
  pv::WorkflowChannelUser agent;
  agent.set_id("agent-1");
  agent.set_name("Local\ndemo");  // a line feed must not split the phone's line
  agent.set_device_type(pv::DEVICE_TYPE_VIRIR);
  return agent;
}

pv::ChannelMessage Question(std::string history_id) {
  pv::ChannelMessage message;
  *message.mutable_from() = Agent();
  auto* question = message.mutable_step_need_user_feedback_intent();
  question->set_workflow_id("demo-workflow");
  question->set_step_id("demo-ask");
  question->set_history_id(std::move(history_id));
  question->set_type(pv::NEED_USER_FEEDBACK_TYPE_STEP_START);
  return message;
}

// The session's way of asking: a history update whose newest "user_input" item has a question
// and no answer.
pv::ChannelMessage QuestionInHistory(std::string history_id) {
  pv::ChannelMessage message;
  *message.mutable_from() = Agent();
  auto* update = message.mutable_step_history_update_intent();
  update->set_history_id(history_id);
  update->set_workflow_id("demo-workflow");
  update->set_revision(2);
  update->add_history_items()->mutable_step_start()->set_step_id("demo-ask");
  auto* question = update->add_history_items()->mutable_user_input()->mutable_need_input_intent();
  *question = Question(history_id).step_need_user_feedback_intent();
  question->clear_history_id();
  return message;
}

// The demo workflow runs without any model turn: every step has one expected output whose only
// item leads on, and the steps reach the final mark.
TEST(DemoWorkflow, LeadsFromTheFirstStepToTheFinalMarkWithoutAModel) {
  const wv::Workflow workflow = DemoWorkflow("wf-7");
  EXPECT_EQ(workflow.id(), "wf-7");
  std::map<std::string, const wv::WorkflowStep*> steps;
  for (const auto& step : workflow.steps()) steps[step.id()] = &step;
  std::string id = workflow.first_step_id();
  std::set<std::string> seen;
  while (id != workflow.final_step_id()) {
    ASSERT_TRUE(steps.contains(id)) << id;
    ASSERT_TRUE(seen.insert(id).second) << "a loop at " << id;
    const wv::WorkflowStep& step = *steps[id];
    ASSERT_EQ(step.expected_outputs_size(), 1) << id;
    ASSERT_EQ(step.expected_outputs(0).output_items_size(), 1) << id;
    const auto& item = step.expected_outputs(0).output_items(0);
    EXPECT_EQ(item.purpose(), wv::OUTPUT_ITEM_PURPOSE_NEXT_STEP) << id;
    id = item.value();
  }
  ASSERT_EQ(seen.size(), 2u);
  const wv::WorkflowStep& first = *steps[workflow.first_step_id()];
  ASSERT_EQ(first.tools_size(), 1);
  EXPECT_EQ(first.tools(0).handler_key(), "openai");
  EXPECT_FALSE(first.tools(0).should_stream_output());
  EXPECT_TRUE(first.need_user_input());
}

// The phone against a message server of its own: prints what is published on the user's
// subjects as single lines, answers the waiting question and asks to end the session.
TEST(DemoPhone, PrintsEventsAndPublishesTypedLines) {
  NatsServer nats;
  auto phone_client = NatsTestClient::DialTcp(nats.client_port());
  ASSERT_TRUE(phone_client) << phone_client.error().message();
  const auto phone_user = nats.NewUser();
  ASSERT_TRUE((*phone_client)->SignIn(phone_user.jwt, phone_user.seed, /*echo=*/false));

  std::mutex mutex;
  std::condition_variable cv;
  std::vector<std::string> lines;
  DemoPhone::Options options;
  options.user_id = "u9";
  options.print = [&](std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
    cv.notify_all();
  };
  auto phone = DemoPhone::Start(std::move(*phone_client), options);
  ASSERT_TRUE(phone) << phone.error().message();

  EXPECT_FALSE((*phone)->Type("too early"));  // no question yet

  auto agent = nats.ConnectClient();
  ASSERT_TRUE(agent) << agent.error().message();
  ASSERT_TRUE((*agent)->Subscribe("user.u9.workflows"));
  ASSERT_TRUE((*agent)->Flush());
  // A roll call is answered with the phone as a mobile member.
  pv::ChannelMessage roll_call;
  *roll_call.mutable_from() = Agent();
  *roll_call.mutable_attendance_request_intent()->mutable_user() = Agent();
  ASSERT_TRUE((*agent)->Publish("user.u9.workflows", Event("e0", roll_call).SerializeAsString()));
  {
    pv::ChannelEvent event;
    do {  // the agent's client hears its own roll call first
      auto received = (*agent)->NextMessage(20s);
      ASSERT_TRUE(received) << received.error().message();
      ASSERT_TRUE(event.ParseFromString(received->payload));
    } while (event.id() == "e0");
    ASSERT_TRUE(event.message().has_attendance_response_intent());
    EXPECT_EQ(event.message().attendance_response_intent().user().device_type(),
              pv::DEVICE_TYPE_MOBILE);
  }

  ASSERT_TRUE((*agent)->Publish("user.u9.session.h1",
                                Event("e1", QuestionInHistory("h1")).SerializeAsString()));
  {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, 20s, [&] { return lines.size() >= 2; }));
    EXPECT_TRUE(lines[0].find("attendance_request_intent") != std::string::npos) << lines[0];
    EXPECT_EQ(lines[1],
              "[session.h1] Local\xEF\xBF\xBD"
              "demo: step_history_update_intent {history_id: h1 revision: 2 items: [step_start, "
              "user_input]}\n");
  }

  ASSERT_TRUE((*phone)->Type("blue"));
  ASSERT_TRUE((*phone)->Type("/end"));
  for (int i = 0; i < 2; ++i) {
    auto received = (*agent)->NextMessage(20s);
    ASSERT_TRUE(received) << received.error().message();
    pv::ChannelEvent event;
    ASSERT_TRUE(event.ParseFromString(received->payload));
    EXPECT_EQ(event.id().size(), 36u);
    const pv::ChannelMessage& message = event.message();
    EXPECT_EQ(message.from().id(), DemoPhone::Member().id());
    if (i == 0) {
      ASSERT_TRUE(message.has_step_user_feedback_intent());
      const auto& answer = message.step_user_feedback_intent();
      EXPECT_EQ(answer.feedback(), "blue");
      EXPECT_EQ(answer.workflow_id(), "demo-workflow");
      EXPECT_EQ(answer.step_id(), "demo-ask");
      EXPECT_EQ(answer.history_id(), "h1");
      EXPECT_EQ(answer.type(), pv::USER_FEEDBACK_TYPE_USER_INPUT);
    } else {
      ASSERT_TRUE(message.has_terminate_session_intent());
      EXPECT_EQ(message.terminate_session_intent().history_id(), "h1");
      EXPECT_EQ(message.terminate_session_intent().channel_user_id(), "agent-1");
    }
  }
}

// The program: serves the demo's workflow, catalogue and saves on port 6000, and its phone reads
// typed lines from standard input.
TEST(DemoProgram, ServesTheDemoAndPlaysThePhone) {
  ChildProcess::Options options;
  options.argv = {DIRERI_LOCAL_STACK, "--demo", "--demo-user", "u5"};
  ChildProcess program(options);
  std::optional<std::string> line;
  do {
    line = program.ReadLine(20s);
    ASSERT_TRUE(line) << program.Errors();
  } while (!line->starts_with("demo: the phone"));

  auto channel = grpc::CreateChannel("127.0.0.1:6000", grpc::InsecureChannelCredentials());
  const auto workflows = services::MakeClient<wv::WorkflowsAPI>(channel, WithToken());
  wv::GetWorkflowRequest get_workflow;
  get_workflow.set_workflow_id(std::string(kDemoWorkflowId));
  const auto workflow = workflows.Call<wv::GetWorkflowResponse>("GetWorkflow", get_workflow);
  ASSERT_TRUE(workflow.status.ok()) << workflow.status.error_message();
  EXPECT_EQ(workflow.response.workflow().id(), kDemoWorkflowId);
  EXPECT_EQ(workflow.response.workflow().steps_size(), 3);

  const auto models = services::MakeClient<models::v1::ModelsAPI>(channel, WithToken());
  const auto catalogue =
      models.Call<models::v1::GetModelsResponse>("GetModels", models::v1::GetModelsRequest());
  ASSERT_TRUE(catalogue.status.ok()) << catalogue.status.error_message();
  bool has_workflow_model = false;
  for (const auto& model : catalogue.response.models()) {
    has_workflow_model |= model.raw_model_name() ==
                          workflow.response.workflow().anthropic_metadata().raw_model_name();
  }
  EXPECT_TRUE(has_workflow_model);

  const auto histories = services::MakeClient<histories::v1::HistoriesAPI>(channel, WithToken());
  histories::v1::UpsertHistoryRequest save;
  save.set_history_id("h5");
  save.set_base_revision(3);
  save.set_revision(4);
  const auto saved = histories.Call<histories::v1::UpsertHistoryResponse>("UpsertHistory", save);
  ASSERT_TRUE(saved.status.ok()) << saved.status.error_message();
  EXPECT_EQ(saved.response.history().id(), "h5");
  EXPECT_EQ(saved.response.history().revision(), 4u);

  // A member signed in with credentials from the fake API plays the agent.
  const auto users = services::MakeClient<users::v1::UsersAPI>(channel, WithToken());
  users::v1::GenerateJWTRequest jwt_request;
  jwt_request.set_channel_user_id("agent-1");
  const auto credentials = users.Call<users::v1::GenerateJWTResponse>("GenerateJWT", jwt_request);
  ASSERT_TRUE(credentials.status.ok());
  auto agent = NatsTestClient::DialWebSocket(6000);
  ASSERT_TRUE(agent) << agent.error().message();
  ASSERT_TRUE((*agent)->SignIn(credentials.response.jwt(), credentials.response.seed(), false));
  ASSERT_TRUE((*agent)->Subscribe("user.u5.workflows"));
  ASSERT_TRUE((*agent)->Flush());
  ASSERT_TRUE(
      (*agent)->Publish("user.u5.workflows", Event("e1", Question("h5")).SerializeAsString()));
  do {
    line = program.ReadLine(20s);
    ASSERT_TRUE(line) << program.Errors();
  } while (line->find("step_need_user_feedback_intent") == std::string::npos);

  ASSERT_TRUE(program.Write("green\n"));
  auto received = (*agent)->NextMessage(20s);
  ASSERT_TRUE(received) << received.error().message();
  pv::ChannelEvent event;
  ASSERT_TRUE(event.ParseFromString(received->payload));
  EXPECT_EQ(event.message().step_user_feedback_intent().feedback(), "green");

  ASSERT_EQ(::kill(program.pid(), SIGTERM), 0);
  EXPECT_EQ(program.Wait(20s), 0);
}

}  // namespace
}  // namespace testkit
