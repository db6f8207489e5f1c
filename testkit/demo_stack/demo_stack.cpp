#include "testkit/demo_stack/demo_stack.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/util/time_util.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "base/text.h"
#include "histories/v1/histories_api.pb.h"
#include "workflows/v1/workflows_api.pb.h"

namespace testkit {
namespace {

namespace pv = pubsub::v1;
namespace wv = workflows::v1;

constexpr std::string_view kGetWorkflow = "/workflows.v1.WorkflowsAPI/GetWorkflow";
constexpr std::string_view kGetModels = "/models.v1.ModelsAPI/GetModels";
constexpr std::string_view kUpsertHistory = "/histories.v1.HistoriesAPI/UpsertHistory";
constexpr std::string_view kDemoModel = "claude-demo";
// How long the reader waits for a message before it lets a typed line through.
constexpr std::chrono::milliseconds kReadSlice{200};

// A scripted handler for one request and response type.
template <typename Request, typename Response>
FakeApiServer::Handler Typed(std::function<grpc::Status(const Request&, Response&)> handle) {
  return [handle = std::move(handle)](const google::protobuf::Message& request,
                                      google::protobuf::Message& response) {
    Request typed_request;
    Response typed_response;
    if (request.GetDescriptor() != typed_request.GetDescriptor() ||
        response.GetDescriptor() != typed_response.GetDescriptor()) {
      return grpc::Status(grpc::StatusCode::INTERNAL, "demo handler called for another method");
    }
    typed_request.CopyFrom(request);
    const grpc::Status status = handle(typed_request, typed_response);
    response.CopyFrom(typed_response);
    return status;
  };
}

void AddNextStepOutput(wv::WorkflowStep& step, std::string id, std::string next_step) {
  wv::ExpectedOutput* output = step.add_expected_outputs();
  output->set_id(id);
  output->set_key(id);
  output->set_condition("Always");
  wv::OutputItem* item = output->add_output_items();
  item->set_id(id + "-next");
  item->set_purpose(wv::OUTPUT_ITEM_PURPOSE_NEXT_STEP);
  item->set_value(std::move(next_step));
}

// A random id in the 36-character UUID text form, as channel events carry.
std::string NewEventId() {
  static std::mutex mutex;
  static std::mt19937_64 generator{std::random_device{}()};
  std::lock_guard lock(mutex);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) id += '-';
    id += kHex[generator() % 16];
  }
  id[14] = '4';
  id[19] = kHex[8 + generator() % 4];
  return id;
}

}  // namespace

wv::Workflow DemoWorkflow(std::string_view workflow_id) {
  wv::Workflow workflow;
  workflow.set_id(std::string(workflow_id.empty() ? kDemoWorkflowId : workflow_id));
  workflow.set_title("Local demo");
  workflow.set_description("Two steps that need no model: a question, then the end.");
  workflow.set_first_step_id("demo-ask");
  workflow.set_final_step_id(std::string(kDemoFinalStepId));
  workflow.set_handler_key("openai");
  workflow.mutable_anthropic_metadata()->set_raw_model_name(std::string(kDemoModel));

  wv::WorkflowStep* ask = workflow.add_steps();
  ask->set_id("demo-ask");
  ask->set_title("Ask");
  ask->set_description("Runs a placeholder tool and asks the user a question.");
  wv::WorkflowTool* tool = ask->add_tools();
  tool->set_name("demo_tool");
  tool->set_description("The placeholder step tool; it needs no outside program.");
  tool->set_handler_key("openai");
  ask->set_need_user_input(true);
  ask->set_user_input_title("What should the demo say?");
  AddNextStepOutput(*ask, "demo-ask-done", "demo-wrap-up");

  wv::WorkflowStep* wrap_up = workflow.add_steps();
  wrap_up->set_id("demo-wrap-up");
  wrap_up->set_title("Wrap up");
  wrap_up->set_description("Leads to the end.");
  AddNextStepOutput(*wrap_up, "demo-wrap-up-done", std::string(kDemoFinalStepId));

  wv::WorkflowStep* final_step = workflow.add_steps();
  final_step->set_id(std::string(kDemoFinalStepId));
  final_step->set_title("Done");
  return workflow;
}

models::v1::GetModelsResponse DemoModels() {
  models::v1::GetModelsResponse response;
  const struct {
    const char* id;
    const char* name;
    models::v1::ModelProvider provider;
    const char* raw;
  } kEntries[] = {
      {"demo-model-claude", "Claude (demo)", models::v1::MODEL_PROVIDER_ANTHROPIC, "claude-demo"},
      {"demo-model-gpt", "GPT (demo)", models::v1::MODEL_PROVIDER_OPENAI, "gpt-demo"},
  };
  for (const auto& entry : kEntries) {
    models::v1::Model* model = response.add_models();
    model->set_id(entry.id);
    model->set_name(entry.name);
    model->set_provider(entry.provider);
    model->set_raw_model_name(entry.raw);
    model->set_context_limit(200000);
  }
  return response;
}

void ScriptDemo(FakeApiServer& api) {
  api.Handle(kGetWorkflow,
             Typed<wv::GetWorkflowRequest, wv::GetWorkflowResponse>(
                 [](const wv::GetWorkflowRequest& request, wv::GetWorkflowResponse& response) {
                   *response.mutable_workflow() = DemoWorkflow(request.workflow_id());
                   return grpc::Status::OK;
                 }));
  api.Reply(kGetModels, DemoModels());
  api.Handle(kUpsertHistory,
             Typed<histories::v1::UpsertHistoryRequest, histories::v1::UpsertHistoryResponse>(
                 [](const histories::v1::UpsertHistoryRequest& request,
                    histories::v1::UpsertHistoryResponse& response) {
                   histories::v1::HistoryItem* history = response.mutable_history();
                   history->set_id(request.history_id());
                   history->set_workflow_id(request.workflow_id());
                   history->set_workflow_title(request.workflow_title());
                   history->set_revision(request.revision());
                   *history->mutable_updated_at() =
                       google::protobuf::util::TimeUtil::GetCurrentTime();
                   return grpc::Status::OK;
                 }));
}

std::string DescribeEvent(std::string_view subject, const pv::ChannelEvent& event) {
  std::string where(subject);
  if (const auto dot = where.rfind('.'); dot != std::string::npos) {
    const auto before = where.rfind('.', dot - 1);
    where = where.substr(before == std::string::npos ? 0 : before + 1);
  }
  std::string line = "[" + where + "] ";
  switch (event.details_case()) {
    case pv::ChannelEvent::kJoinChannelEvent:
      return line + "join " + event.join_channel_event().user().name() + " (" +
             event.join_channel_event().user_id() + ")";
    case pv::ChannelEvent::kLeaveChannelEvent:
      return line + "leave " + event.leave_channel_event().user().name() + " (" +
             event.leave_channel_event().user_id() + ")";
    case pv::ChannelEvent::kMessage:
      break;
    default:
      return line + "event without details";
  }
  const pv::ChannelMessage& message = event.message();
  line += message.from().name().empty() ? message.from().id() : message.from().name();
  line += ": ";
  if (message.has_sealed()) return line + "sealed message";
  const auto* oneof = message.GetDescriptor()->FindOneofByName("intent");
  const auto* field =
      oneof == nullptr ? nullptr : message.GetReflection()->GetOneofFieldDescriptor(message, oneof);
  if (field == nullptr) return line + "message without an intent";
  if (message.has_step_history_update_intent()) {
    const pv::StepHistoryUpdateIntent& update = message.step_history_update_intent();
    std::string kinds;
    for (const auto& item : update.history_items()) {
      const auto* type = item.GetDescriptor()->FindOneofByName("type");
      const auto* kind =
          type == nullptr ? nullptr : item.GetReflection()->GetOneofFieldDescriptor(item, type);
      kinds += (kinds.empty() ? "" : ", ") + (kind == nullptr ? "?" : std::string(kind->name()));
    }
    return line + "step_history_update_intent {history_id: " + update.history_id() +
           " revision: " + std::to_string(update.revision()) + " items: [" + kinds + "]}";
  }
  const auto& intent = message.GetReflection()->GetMessage(message, field);
  return line + std::string(field->name()) + " {" + intent.ShortDebugString() + "}";
}

DemoPhone::DemoPhone(std::unique_ptr<NatsTestClient> client, Options options)
    : options_(std::move(options)), client_(std::move(client)) {}

base::Result<std::unique_ptr<DemoPhone>> DemoPhone::Start(std::unique_ptr<NatsTestClient> client,
                                                          Options options) {
  std::unique_ptr<DemoPhone> phone(new DemoPhone(std::move(client), std::move(options)));
  phone->account_subject_ = "user." + phone->options_.user_id + ".workflows";
  const std::string sessions = "user." + phone->options_.user_id + ".session.*";
  for (const auto& [subject, sid] : {std::pair{phone->account_subject_, "1"}, {sessions, "2"}}) {
    if (auto subscribed = phone->client_->Subscribe(subject, sid); !subscribed) {
      return base::Wrap(subscribed, "subscribe to " + subject);
    }
  }
  if (auto flushed = phone->client_->Flush(); !flushed) return base::Wrap(flushed, "subscribe");
  phone->tasks_.Start([raw = phone.get()](const base::Context& ctx) { raw->Read(ctx); });
  return phone;
}

DemoPhone::~DemoPhone() {
  tasks_.Cancel();
  tasks_.Wait();
}

pv::WorkflowChannelUser DemoPhone::Member() {
  pv::WorkflowChannelUser member;
  member.set_id("demo-phone");
  member.set_name("Demo phone");
  member.set_device_type(pv::DEVICE_TYPE_MOBILE);
  member.set_status(pv::CHANNEL_USER_STATUS_ONLINE);
  return member;
}

void DemoPhone::Say(std::string_view line) const {
  if (options_.print) {
    options_.print(base::PrintableOutputLine(line));
    return;
  }
  base::WriteOutputLine(stdout, line);
}

void DemoPhone::Read(const base::Context& ctx) {
  while (!ctx.Done()) {
    base::Result<NatsTestClient::Message> message;
    {
      std::lock_guard lock(client_mutex_);
      message = client_->NextMessage(kReadSlice);
    }
    if (!message) {
      if (message.error().message().find("timed out") != std::string::npos) continue;
      Say("phone: the live channel ended: " + message.error().message());
      return;
    }
    pv::ChannelEvent event;
    if (!event.ParseFromString(message->payload)) {
      Say("phone: an unreadable message on " + message->subject);
      continue;
    }
    Note(event);
    Say(DescribeEvent(message->subject, event));
  }
}

void DemoPhone::Note(const pv::ChannelEvent& event) {
  if (!event.has_message()) return;
  const pv::ChannelMessage& message = event.message();
  bool answer_roll_call = false;
  {
    std::lock_guard lock(state_mutex_);
    if (message.from().device_type() == pv::DEVICE_TYPE_VIRIR) agent_id_ = message.from().id();
    if (message.has_starting_workflow_intent()) {
      agent_id_ = message.starting_workflow_intent().virir().id();
      history_id_ = message.starting_workflow_intent().virir().history_id();
    } else if (message.has_step_need_user_feedback_intent()) {
      question_ = message.step_need_user_feedback_intent();
      asked_ = true;
      if (!question_.history_id().empty()) history_id_ = question_.history_id();
    } else if (message.has_step_history_update_intent()) {
      // The session records its question as a "user_input" item; the newest unanswered one is
      // the question that waits.
      const pv::StepHistoryUpdateIntent& update = message.step_history_update_intent();
      if (!update.history_id().empty()) history_id_ = update.history_id();
      for (auto item = update.history_items().rbegin(); item != update.history_items().rend();
           ++item) {
        if (!item->has_user_input() || !item->user_input().has_need_input_intent()) continue;
        if (!item->user_input().has_input_intent()) {
          question_ = item->user_input().need_input_intent();
          if (question_.history_id().empty()) question_.set_history_id(update.history_id());
          asked_ = true;
        }
        break;
      }
    } else if (message.has_attendance_request_intent()) {
      answer_roll_call = message.from().id() != Member().id();
    }
  }
  // The phone answers roll calls, so that the session counts it as a device that shows the
  // session's content.
  if (answer_roll_call) {
    pv::ChannelMessage answer;
    *answer.mutable_attendance_response_intent()->mutable_user() = Member();
    if (auto published = Publish(std::move(answer)); !published) {
      Say("phone: could not answer the roll call: " + published.error().message());
    }
  }
}

base::Result<void> DemoPhone::Publish(pv::ChannelMessage message) {
  *message.mutable_from() = Member();
  pv::ChannelEvent event;
  event.set_id(NewEventId());
  *event.mutable_event_time() = google::protobuf::util::TimeUtil::GetCurrentTime();
  *event.mutable_message() = std::move(message);
  std::lock_guard lock(client_mutex_);
  return client_->Publish(account_subject_, event.SerializeAsString());
}

base::Result<void> DemoPhone::Type(std::string_view line) {
  pv::ChannelMessage message;
  {
    std::lock_guard lock(state_mutex_);
    if (line == "/end") {
      if (history_id_.empty()) return base::Fail("no session has started yet");
      auto* terminate = message.mutable_terminate_session_intent();
      terminate->set_channel_user_id(agent_id_);
      terminate->set_history_id(history_id_);
    } else {
      if (!asked_) return base::Fail("no question is waiting for an answer");
      auto* answer = message.mutable_step_user_feedback_intent();
      answer->set_workflow_id(question_.workflow_id());
      answer->set_step_id(question_.step_id());
      answer->set_history_id(question_.history_id());
      answer->set_feedback(std::string(line));
      answer->set_type(pv::USER_FEEDBACK_TYPE_USER_INPUT);
      answer->set_source(pv::USER_INPUT_SOURCE_KEYBOARD);
    }
  }
  if (auto published = Publish(std::move(message)); !published) {
    return base::Wrap(published, "publish");
  }
  return {};
}

}  // namespace testkit
