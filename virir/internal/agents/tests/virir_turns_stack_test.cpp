// The model turns of a workflow step, in process against the local environment on the fixed port
// 6000: the scripted model answers, a test handler carries out the output items, and the leave
// sequence's exit is recorded instead of ending the test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testkit/demo_stack/demo_stack.h"
#include "testkit/local_stack.h"
#include "testkit/nats_test_client.h"
#include "testkit/scripted_llm_manager.h"
#include "virir/internal/agents/compaction_plan.h"
#include "virir/internal/agents/handlers/session_exit.h"
#include "virir/internal/agents/tests/agent_test_support.h"
#include "virir/internal/agents/tests/native_resolver.h"
#include "virir/internal/agents/virir.h"
#include "virir/internal/networking/config.h"
#include "virir/internal/networking/manager.h"

namespace agents {
namespace {

using namespace std::chrono_literals;
using entities::StepOutputStatus;

constexpr char kModel[] = "claude-demo";  // in the demo stack's model catalogue
constexpr char kHandlerKey[] = "test_handler";

std::string SelectionOf(const std::string& id) {
  return "<virir_response><selected_expected_output_id>" + id +
         "</selected_expected_output_id></virir_response>";
}

// What the handler saw at one call.
struct HandlerCall {
  std::string response;
  std::string conversation_type;
  std::vector<entities::ChatMessage> step_messages;
  std::optional<std::string> selected_id;
};

// Answers each call with the next scripted result (the last one repeats) and records what it saw.
class TestHandler final : public outputs::ExpectedOutputHandler {
 public:
  explicit TestHandler(Virir& agent) : agent_(agent) {}

  void Script(std::vector<entities::PromptResult> results) { results_ = std::move(results); }
  // Runs at each call with the call's number from 0, before its result is returned (the step
  // is still working then).
  void OnCall(std::function<void(std::size_t)> action) { on_call_ = std::move(action); }

  base::Result<entities::PromptResult> HandleExpectedOutput(
      const entities::Workflow&, repositories::Session, const entities::LLMConversation& turn,
      const entities::OutputItem&, handlers::SessionParams& params, networking::Manager*) override {
    if (on_call_) on_call_(calls().size());
    std::lock_guard lock(mu_);
    calls_.push_back({turn.Response ? turn.Response->Response : std::string(), turn.Type,
                      agent_.GetSessionStepMessages(),
                      params.GetAs<std::string>("_selected_expected_output_id")});
    if (results_.empty()) return entities::PromptResult{};
    entities::PromptResult result = results_.front();
    if (results_.size() > 1) results_.erase(results_.begin());
    return result;
  }
  std::string Name() const override { return "test"; }

  std::vector<HandlerCall> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }

 private:
  Virir& agent_;
  std::mutex mu_;
  std::vector<entities::PromptResult> results_;
  std::vector<HandlerCall> calls_;
  std::function<void(std::size_t)> on_call_;
};

entities::PromptResult Result(StepOutputStatus status, std::string follow_up = "again") {
  entities::PromptResult result;
  result.Status = status;
  result.FollowUpPrompt = std::move(follow_up);
  return result;
}

entities::OutputItem Item(entities::OutputItemPurpose purpose, std::string value) {
  entities::OutputItem item;
  item.ID = "item-" + value;
  item.Purpose = purpose;
  item.Value = std::move(value);
  if (purpose == entities::OutputItemPurpose::kDirectResponse) {
    item.AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
    item.AnthropicMetadata->RawModelName = kModel;
  }
  return item;
}

entities::ExpectedOutput Output(std::string id, std::vector<entities::OutputItem> items) {
  entities::ExpectedOutput output;
  output.ID = std::move(id);
  output.Condition = "when " + output.ID;
  output.OutputItems = std::move(items);
  return output;
}

// A one-step workflow whose step runs on the demo model; "done" is the final mark.
entities::Workflow OneStep(std::vector<entities::ExpectedOutput> outputs) {
  entities::Workflow workflow;
  workflow.ID = "wf-turns";
  workflow.Title = "Turns";
  workflow.FirstStepID = "a";
  workflow.FinalStepID = "done";
  workflow.HandlerKey = kHandlerKey;
  workflow.SystemPromptDocumentID = "doc-system";
  entities::WorkflowStep step;
  step.ID = "a";
  step.Title = "Step a";
  step.AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
  step.AnthropicMetadata->RawModelName = kModel;
  step.ExpectedOutputs = std::move(outputs);
  workflow.Steps.push_back(step);
  return workflow;
}

// Two expected outputs: "talk" answers once and ends the session, "skip" ends it at once.
entities::Workflow TwoOutputs() {
  using P = entities::OutputItemPurpose;
  return OneStep({Output("talk", {Item(P::kDirectResponse, "say hi"), Item(P::kNextStep, "done")}),
                  Output("skip", {Item(P::kNextStep, "done")})});
}

using test_support::ExitRecorder;

class VirirTurnsTest : public ::testing::Test {
 protected:
  VirirTurnsTest() {
    testkit::ScriptDemo(stack_.api());
    auto manager = test_support::NewLocalManager(std::string(testkit::FakeApiServer::kToken),
                                                 std::string(testkit::kDemoUserId));
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
    MakeAgent();
  }

  // A new agent with a new scripted model and test handler.
  void MakeAgent() {
    {
      std::lock_guard lock(exits_.mutex);
      exits_.statuses.clear();
    }
    entities::WorkflowChannelUser agent = test_support::OnlineUser(
        "01JAGENT0000000000000000AA", "Turns agent", entities::DeviceType::kVirir, "h-turns");
    entities::WorkflowChannelUser mac = agent;
    mac.ID = "ws-1";
    mac.Name = "Studio Mac";
    mac.DeviceType = entities::DeviceType::kDesktop;
    AgentOptions options;
    options.context = ctx_;
    options.line_editor = &editor_;
    options.exit = exits_.Function();
    options.print = [this](std::string_view line) {
      std::lock_guard lock(lines_mu_);
      lines_ += std::string(line) + "\n";
    };
    agent_ = New(*manager_, agent, mac, "ws-1", repositories::Session(), options);
    model_ = std::make_shared<testkit::ScriptedLLMManager>(agent_.get());
    agent_->SetLLMManager(model_);
    handler_ = std::make_shared<TestHandler>(*agent_);
    agent_->OutputHandlers().RegisterHandler(kHandlerKey, handler_);
  }

  // Runs the session to its end; the session error's text, empty when it ended at its final
  // mark.
  std::string RunToEnd(const entities::Workflow& workflow) {
    auto result = agent_->Run(ctx_, workflow);
    EXPECT_FALSE(result);
    if (result) return "returned without leaving";
    EXPECT_TRUE(result.error().Is(handlers::kSessionEnded)) << result.error().message();
    {
      std::lock_guard lock(exits_.mutex);
      EXPECT_EQ(exits_.statuses, std::vector<int>{0});
    }
    auto items = agent_->GetHistories();
    if (items.empty()) return "";
    const auto* error =
        std::get_if<entities::SessionHistoryItemSessionError>(&items.back().Details);
    if (error == nullptr) return "";
    return error->ErrorIntent->ErrorMessage;
  }

  std::vector<std::string> Prompts() {
    std::vector<std::string> prompts;
    for (const auto& call : model_->calls()) prompts.push_back(call.prompt);
    return prompts;
  }

  std::string Lines() {
    std::lock_guard lock(lines_mu_);
    return lines_;
  }

  testkit::LocalStack stack_;
  const base::Context ctx_;
  std::unique_ptr<networking::Manager> manager_;
  handlers::NullLineEditor editor_;
  ExitRecorder exits_;
  std::mutex lines_mu_;
  std::string lines_;
  std::unique_ptr<Virir> agent_;
  std::shared_ptr<testkit::ScriptedLLMManager> model_;
  std::shared_ptr<TestHandler> handler_;
};

// The model's choice is read from XML with prose around it; the chosen output's item runs as a
// turn whose reply the handler gets, with the selection stored while it runs.
TEST_F(VirirTurnsTest, SelectsThroughAModelTurnAndRunsTheChosenItem) {
  model_->AddTextReply("Here is my choice:\n" + SelectionOf("talk") + "\nThanks.");
  model_->AddTextReply("hi there");
  EXPECT_EQ(RunToEnd(TwoOutputs()), "") << Lines();

  auto prompts = Prompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_NE(prompts[0].find("## Expected Outputs\n- (ID: talk): when talk\n"), std::string::npos)
      << prompts[0];
  EXPECT_EQ(prompts[1], "say hi");
  auto calls = handler_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].response, "hi there");
  EXPECT_EQ(calls[0].conversation_type, "RESULT_GENERATION");
  EXPECT_EQ(calls[0].selected_id, "talk");
  // A successful selection reply is not kept (and this step's text is empty, so the selection
  // turn left nothing); the item's turn keeps both sides, its reply as "CODE"/"xml".
  ASSERT_EQ(calls[0].step_messages.size(), 2u);
  EXPECT_EQ(calls[0].step_messages[0].Role, "user");
  EXPECT_EQ(calls[0].step_messages[0].Content, "say hi");
  EXPECT_EQ(calls[0].step_messages[0].FormatType, "MARKDOWN");
  EXPECT_EQ(calls[0].step_messages[1].Role, "virir");
  EXPECT_EQ(calls[0].step_messages[1].Content, "hi there");
  EXPECT_EQ(calls[0].step_messages[1].FormatType, "CODE");
  EXPECT_EQ(calls[0].step_messages[1].Language, "xml");
}

// Unreadable replies get correction turns: the third correction succeeds, and the step messages
// hold each unreadable reply and each correction prompt.
TEST_F(VirirTurnsTest, CorrectsUnreadableSelectionsUpToThreeTimes) {
  model_->AddTextReply("no xml here");
  model_->AddTextReply("<other/>");
  model_->AddTextReply("still wrong");
  model_->AddTextReply(SelectionOf("talk"));
  model_->AddTextReply("hi there");
  EXPECT_EQ(RunToEnd(TwoOutputs()), "") << Lines();

  auto prompts = Prompts();
  ASSERT_EQ(prompts.size(), 5u);
  EXPECT_EQ(prompts[1].rfind("I got the error below while parsing your response\n\n", 0), 0u);
  EXPECT_TRUE(prompts[1].ends_with("\n\nPlease review your response and provide correct respons."))
      << prompts[1];
  EXPECT_EQ(prompts[2].rfind("I got an another error below parsing the response\n\n", 0), 0u);
  EXPECT_TRUE(
      prompts[2].ends_with("\n\nPlease review your response and provide correct response."));
  EXPECT_EQ(prompts[3].rfind("I got an another error below parsing the response\n\n", 0), 0u);

  auto calls = handler_->calls();
  ASSERT_EQ(calls.size(), 1u);
  const auto& messages = calls[0].step_messages;
  struct Expected {
    std::string role, content, format;
  };
  const std::vector<Expected> expected = {
      {"user", "", "MARKDOWN"},  // the step prompt (empty here, with the content text)
      {"virir", "no xml here", "CODE"}, {"user", prompts[1], "TEXT"},
      {"virir", "<other/>", "CODE"},    {"user", prompts[2], "TEXT"},
      {"virir", "still wrong", "CODE"}, {"user", prompts[3], "TEXT"},
      {"user", "say hi", "MARKDOWN"},   {"virir", "hi there", "CODE"},
  };
  // An empty step prompt appends nothing.
  std::vector<Expected> want(expected.begin() + 1, expected.end());
  ASSERT_EQ(messages.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(messages[i].Role, want[i].role);
    EXPECT_EQ(messages[i].Content, want[i].content);
    EXPECT_EQ(messages[i].FormatType, want[i].format);
  }
}

TEST_F(VirirTurnsTest, FailsAfterThreeUnreadableCorrections) {
  model_->AddTextReply("never xml");
  EXPECT_EQ(RunToEnd(TwoOutputs()),
            "Error selecting expected output: failed to retry expected output selection after 3 "
            "attempts")
      << Lines();
  EXPECT_EQ(Prompts().size(), 4u);
  EXPECT_TRUE(handler_->calls().empty());
}

// A step with one expected output needs no selection turn: its first item's prompt is the
// step's text and the item's value.
TEST_F(VirirTurnsTest, OneExpectedOutputNeedsNoSelectionTurn) {
  using P = entities::OutputItemPurpose;
  model_->AddTextReply("hi there");
  EXPECT_EQ(RunToEnd(OneStep({Output(
                "only", {Item(P::kDirectResponse, "say hi"), Item(P::kNextStep, "done")})})),
            "")
      << Lines();
  EXPECT_EQ(Prompts(), std::vector<std::string>{"say hi"});
  ASSERT_EQ(handler_->calls().size(), 1u);
  EXPECT_EQ(handler_->calls()[0].selected_id, "only");
}

// A selection that names no expected output of the step runs nothing and leaves the next step
// empty, which the step loop reports; so does a step without expected outputs, which still
// makes the selection turn.
TEST_F(VirirTurnsTest, ASelectionNamingNoOutputEndsThroughTheStepLoop) {
  struct Case {
    std::string name;
    entities::Workflow workflow;
    std::string reply;
  };
  const std::vector<Case> cases = {
      {"no expected outputs", OneStep({}), SelectionOf("talk")},
      {"missing child", TwoOutputs(), "<virir_response></virir_response>"},
      {"spaces around the id", TwoOutputs(), SelectionOf(" talk ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeAgent();
    model_->AddTextReply(c.reply);
    EXPECT_EQ(RunToEnd(c.workflow), "No current step") << Lines();
    ASSERT_EQ(model_->calls().size(), 1u);
    EXPECT_EQ(model_->calls()[0].prompt.find("## Expected Outputs"),
              c.workflow.Steps[0].ExpectedOutputs.empty() ? std::string::npos : 0u);
    EXPECT_TRUE(handler_->calls().empty());
  }
}

// Corrections are counted up to twenty, after which the item ends silently; tool results are not
// counted.
TEST_F(VirirTurnsTest, HandlerStatusesDriveFollowUps) {
  using P = entities::OutputItemPurpose;
  struct Case {
    std::string name;
    std::vector<entities::PromptResult> results;
    std::size_t handler_calls;
    std::string last_type;  // of the turn the handler saw last
  };
  std::vector<entities::PromptResult> tools(25, Result(StepOutputStatus::FollowUp));
  tools.push_back(Result(StepOutputStatus::Done));
  const std::vector<Case> cases = {
      {"twenty corrections", {Result(StepOutputStatus::HandlerError)}, 20, "RESULT_ERROR_HANDLING"},
      {"tool results are not counted", tools, 26, "RESULT_GENERATION"},
      {"another status counts as a correction",
       {Result(StepOutputStatus(7)), Result(StepOutputStatus::Done)},
       2,
       "RESULT_ERROR_HANDLING"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeAgent();
    model_->AddTextReply("working");
    handler_->Script(c.results);
    EXPECT_EQ(RunToEnd(OneStep({Output(
                  "only", {Item(P::kDirectResponse, "work"), Item(P::kNextStep, "done")})})),
              "")
        << Lines();
    auto calls = handler_->calls();
    ASSERT_EQ(calls.size(), c.handler_calls);
    EXPECT_EQ(calls.back().conversation_type, c.last_type);
    // The twentieth counted follow-up's reply is sent but no handler sees it.
    const std::size_t turns = c.name == "twenty corrections" ? 21 : c.handler_calls;
    EXPECT_EQ(model_->calls().size(), turns);
    EXPECT_EQ(model_->calls()[1].prompt, "again");
  }
}

TEST_F(VirirTurnsTest, EndsTheSessionOnAbortAndUnknownHandlers) {
  using P = entities::OutputItemPurpose;
  model_->AddTextReply("hi there");
  handler_->Script({Result(StepOutputStatus::Abort)});
  auto workflow =
      OneStep({Output("only", {Item(P::kDirectResponse, "say hi"), Item(P::kNextStep, "done")})});
  EXPECT_EQ(RunToEnd(workflow), "Session aborted") << Lines();
  EXPECT_EQ(handler_->calls().size(), 1u);
}

TEST_F(VirirTurnsTest, AnUnknownHandlerKeyEndsTheSession) {
  using P = entities::OutputItemPurpose;
  model_->AddTextReply("hi there");
  auto workflow =
      OneStep({Output("only", {Item(P::kDirectResponse, "say hi"), Item(P::kNextStep, "done")})});
  workflow.HandlerKey = "nope";
  EXPECT_EQ(RunToEnd(workflow),
            "Error processing expected output: eo gen 117 handler not found: nope")
      << Lines();
}

// A step whose model is not in the catalogue is reported as a session error, not a bare exit.
TEST_F(VirirTurnsTest, AStepWithoutAModelIsASessionError) {
  auto workflow = TwoOutputs();
  workflow.Steps[0].AnthropicMetadata->RawModelName = "unknown-model";
  EXPECT_EQ(RunToEnd(workflow),
            "Error selecting expected output: Failed to get model params: Model unknown-model not "
            "found in getModelParams")
      << Lines();
  EXPECT_TRUE(model_->calls().empty());
}

// A phone that views the session sees the item's reply stream in updates that each carry the
// whole text so far (batched, so fewer updates than deltas), and its typed answer reaches the
// model as the step's text.
TEST_F(VirirTurnsTest, StreamsTheReplyToAViewingPhone) {
  using P = entities::OutputItemPurpose;
  std::mutex phone_mu;
  std::condition_variable phone_cv;
  std::vector<std::string> phone_lines;
  auto client = testkit::NatsTestClient::DialTcp(stack_.nats().client_port());
  ASSERT_TRUE(client) << client.error().message();
  const auto user = stack_.nats().NewUser();
  ASSERT_TRUE((*client)->SignIn(user.jwt, user.seed, /*echo=*/false));
  testkit::DemoPhone::Options options;
  options.print = [&](std::string_view line) {
    std::lock_guard lock(phone_mu);
    phone_lines.emplace_back(line);
    phone_cv.notify_all();
  };
  auto phone = testkit::DemoPhone::Start(std::move(*client), options);
  ASSERT_TRUE(phone) << phone.error().message();

  testkit::ScriptedLLMManager::Reply reply;
  // One delta per character: far more than one 50 ms batch publishes.
  const std::string text = "Hello, wide world!";
  for (char c : text) {
    reply.deltas.push_back({providers::StreamDeltaType::Text, std::string(1, c), nullptr});
  }
  reply.text = text;
  model_->AddReply(reply);
  auto workflow =
      OneStep({Output("only", {Item(P::kDirectResponse, "greet"), Item(P::kNextStep, "done")})});
  workflow.Steps[0].NeedUserInput = true;
  workflow.Steps[0].UserInputTitle = "Whom?";
  auto run = std::async(std::launch::async, [&] { return RunToEnd(workflow); });

  bool typed = false;
  for (int i = 0; i < 400 && !typed; ++i) {
    typed = (*phone)->Type("the world").has_value();
    if (!typed) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(typed);
  EXPECT_EQ(run.get(), "") << Lines();

  ASSERT_EQ(model_->calls().size(), 1u);
  EXPECT_NE(model_->calls()[0].prompt.find("the world"), std::string::npos)
      << model_->calls()[0].prompt;
  EXPECT_TRUE(model_->calls()[0].prompt.ends_with("\n\ngreet")) << model_->calls()[0].prompt;

  std::vector<std::string> streamed;
  {
    std::unique_lock lock(phone_mu);
    phone_cv.wait_for(lock, 20s, [&] {
      for (const auto& line : phone_lines) {
        if (line.find("step_llm_streaming_intent") != std::string::npos &&
            line.find("Hello, wide world!") != std::string::npos) {
          return true;
        }
      }
      return false;
    });
    for (const auto& line : phone_lines) {
      if (line.find("step_llm_streaming_intent") != std::string::npos) streamed.push_back(line);
    }
  }
  ASSERT_FALSE(streamed.empty());
  EXPECT_LT(streamed.size(), text.size());
  for (const auto& line : streamed)
    EXPECT_NE(line.find("streaming_text: \"H"), std::string::npos) << line;
  EXPECT_NE(streamed.back().find("streaming_text: \"Hello, wide world!\""), std::string::npos)
      << streamed.back();
}

// A handler's question (status 5) goes to the user; the answer, after the result's feedback
// context, goes back to the model as a generation turn, and questions are not counted.
TEST_F(VirirTurnsTest, AQuestionResultAsksTheUserAndSendsTheAnswerBack) {
  using P = entities::OutputItemPurpose;
  auto client = testkit::NatsTestClient::DialTcp(stack_.nats().client_port());
  ASSERT_TRUE(client) << client.error().message();
  const auto user = stack_.nats().NewUser();
  ASSERT_TRUE((*client)->SignIn(user.jwt, user.seed, /*echo=*/false));
  auto phone = testkit::DemoPhone::Start(std::move(*client), {.print = [](std::string_view) {}});
  ASSERT_TRUE(phone) << phone.error().message();

  model_->AddTextReply("working");
  entities::PromptResult question = Result(StepOutputStatus::NeedUserFeedback, "Which colour?");
  question.FeedbackContext = "The user chose a colour.";
  handler_->Script({question, Result(StepOutputStatus::Done)});
  auto workflow =
      OneStep({Output("only", {Item(P::kDirectResponse, "ask"), Item(P::kNextStep, "done")})});
  auto run = std::async(std::launch::async, [&] { return RunToEnd(workflow); });
  bool typed = false;
  for (int i = 0; i < 400 && !typed; ++i) {
    typed = (*phone)->Type("blue").has_value();
    if (!typed) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(typed);
  EXPECT_EQ(run.get(), "") << Lines();

  auto prompts = Prompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1], "The user chose a colour.\n\nblue");
  auto calls = handler_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].conversation_type, "RESULT_GENERATION");
}

// A question's answer and what reaches the model next, by the question's type and what waits
// when it is asked: the handler queues a message or finishes a background job while the step is
// still working, then asks (status 5).
class VirirQuestionsTest : public VirirTurnsTest {
 protected:
  // A phone that answers questions directly when typed into and prints what it receives.
  void StartPhone() {
    auto client = testkit::NatsTestClient::DialTcp(stack_.nats().client_port());
    ASSERT_TRUE(client) << client.error().message();
    const auto user = stack_.nats().NewUser();
    ASSERT_TRUE((*client)->SignIn(user.jwt, user.seed, /*echo=*/false));
    testkit::DemoPhone::Options options;
    options.print = [this](std::string_view line) {
      std::lock_guard lock(phone_mu_);
      phone_lines_.emplace_back(line);
    };
    auto phone = testkit::DemoPhone::Start(std::move(*client), options);
    ASSERT_TRUE(phone) << phone.error().message();
    phone_ = std::move(*phone);
  }

  // A message the user sends while the step works; it waits in the session's queue.
  void QueueUserMessage(std::string text) {
    entities::WorkflowUserMessageIntent message;
    message.WorkflowID = "wf-turns";
    message.HistoryId = "h-turns";
    message.CommandID = "m-" + text;
    message.Text = std::move(text);
    message.Source = entities::UserInputSource::kKeyboard;
    agent_->DispatchWorkflowUserMessage(message);
  }

  static entities::Workflow Asking() {
    using P = entities::OutputItemPurpose;
    return OneStep({Output("only", {Item(P::kDirectResponse, "ask"), Item(P::kNextStep, "done")})});
  }

  static entities::PromptResult Question(entities::NeedUserFeedbackType type) {
    entities::PromptResult question = Result(StepOutputStatus::NeedUserFeedback, "Which colour?");
    question.NeedUserFeedbackType = type;
    question.FeedbackContext = "The user chose a colour.";
    return question;
  }

  // Runs `action` at the handler's first call; later calls keep the history as it is then (the
  // session's end empties it).
  void OnFirstCall(std::function<void()> action) {
    handler_->OnCall([this, action = std::move(action)](std::size_t call) {
      if (call == 0) {
        action();
      } else {
        history_ = flattenHistoryItems(agent_->GetHistories());
      }
    });
  }

  // The answer recorded on the newest "user_input" item at the handler's last call.
  entities::Ref<entities::StepUserFeedbackIntent> RecordedAnswer() {
    const auto& items = history_;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      const auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&it->Details);
      if (input != nullptr && input->InputIntent) return input->InputIntent;
    }
    return nullptr;
  }

  bool PhoneSaw(std::string_view text) {
    std::lock_guard lock(phone_mu_);
    for (const auto& line : phone_lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Waits (generously) until the phone has printed a line holding `text`.
  bool WaitPhoneSaw(std::string_view text) {
    for (int i = 0; i < 400; ++i) {
      if (PhoneSaw(text)) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::mutex phone_mu_;
  std::vector<std::string> phone_lines_;
  std::vector<entities::SessionHistoryItem> history_;  // written on the session task
  std::unique_ptr<testkit::DemoPhone> phone_;
};

// A message queued before the agent asks answers the question at once, without a notification,
// and reaches the model behind the note that it was sent before the question was shown.
TEST_F(VirirQuestionsTest, AQueuedMessageAnswersTheAgentsQuestionAtOnce) {
  StartPhone();
  model_->AddTextReply("working");
  OnFirstCall([&] { QueueUserMessage("  blue  "); });
  handler_->Script(
      {Question(entities::NeedUserFeedbackType::kVirirAsk), Result(StepOutputStatus::Done)});
  EXPECT_EQ(RunToEnd(Asking()), "") << Lines();

  auto prompts = Prompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1].rfind("The user chose a colour.\n\n[The user sent this message while you "
                             "were still working, ",
                             0),
            0u)
      << prompts[1];
  EXPECT_TRUE(prompts[1].ends_with("]\n\nblue")) << prompts[1];
  auto answer = RecordedAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Feedback, "blue");
  EXPECT_EQ(answer->Type, entities::UserFeedbackType::kUserInput);
  // The session's end is notified after where the question's notification would have been.
  ASSERT_TRUE(WaitPhoneSaw("SESSION_NOTIFICATION_KIND_SESSION_COMPLETED"));
  EXPECT_FALSE(PhoneSaw("SESSION_NOTIFICATION_KIND_NEED_INPUT"));
}

// A question of the step's start ignores the queue and waits for a direct answer, which reaches
// the model without the note; the queued message stays for the next turn.
TEST_F(VirirQuestionsTest, AStepStartQuestionWaitsForADirectAnswer) {
  StartPhone();
  model_->AddTextReply("working");
  OnFirstCall([&] { QueueUserMessage("blue"); });
  handler_->Script(
      {Question(entities::NeedUserFeedbackType::kStepStart), Result(StepOutputStatus::Done)});
  auto run = std::async(std::launch::async, [&] { return RunToEnd(Asking()); });
  bool typed = false;
  for (int i = 0; i < 400 && !typed; ++i) {
    typed = phone_->Type("red").has_value();
    if (!typed) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(typed);
  EXPECT_EQ(run.get(), "") << Lines();

  auto prompts = Prompts();
  ASSERT_EQ(prompts.size(), 2u);
  // The queued message waits for the next turn.
  EXPECT_EQ(prompts[1], "The user chose a colour.\n\nred\n\n## User Message\nblue");
  auto answer = RecordedAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Feedback, "red");
  EXPECT_TRUE(PhoneSaw("SESSION_NOTIFICATION_KIND_NEED_INPUT"));
}

// A conversational question is answered by the background jobs that finished: the published
// answer is a background completion naming the jobs' items.
TEST_F(VirirQuestionsTest, FinishedBackgroundJobsAnswerAConversationTurn) {
  StartPhone();
  model_->AddTextReply("working");
  OnFirstCall([&] {
    for (const std::string id : {"job-1", "job-2"}) {
      auto run = agent_->BeginToolRun("wf-turns", "a", "h-turns", id, "shell");
      ASSERT_TRUE(run);
      agent_->MarkToolRunBackground(*run);
      entities::StepToolOutputIntent output;
      agent_->FinishBackgroundToolRun(*run, output, id + " finished");
    }
  });
  handler_->Script({Question(entities::NeedUserFeedbackType::kVirirConversation),
                    Result(StepOutputStatus::Done)});
  EXPECT_EQ(RunToEnd(Asking()), "") << Lines();

  auto prompts = Prompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[1],
            "The user chose a colour.\n\n## Background Job Finished\njob-1 finished\n\njob-2 "
            "finished");
  auto answer = RecordedAnswer();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Type, entities::UserFeedbackType::kBackgroundToolCompletion);
  EXPECT_EQ(answer->ToolItemIDs, (std::vector<std::string>{"job-1", "job-2"}));
}

// A pause that arrives between two turns pauses the next one as it starts; its follow-up is
// recorded under the pause command's ID and the continuation turn carries the user's words.
TEST_F(VirirQuestionsTest, TheFollowUpToAPauseContinuesTheTurn) {
  StartPhone();
  model_->AddTextReply("working");
  testkit::ScriptedLLMManager::Reply paused;
  paused.block_until_cancelled = true;
  model_->AddReply(paused);
  model_->AddTextReply("continued");
  OnFirstCall([&] {
    entities::LLMConversationControlIntent pause;
    pause.WorkflowID = "wf-turns";
    pause.HistoryID = "h-turns";
    pause.CommandID = "cmd-pause";
    pause.Action = entities::LLMConversationControlAction::kPause;
    auto accepted = agent_->DispatchLLMConversationControl(pause);
    EXPECT_TRUE(accepted) << accepted.error().message();
  });
  handler_->Script({Result(StepOutputStatus::FollowUp, "go on"), Result(StepOutputStatus::Done)});
  auto run = std::async(std::launch::async, [&] { return RunToEnd(Asking()); });
  bool typed = false;
  for (int i = 0; i < 400 && !typed; ++i) {
    typed = phone_->Type("green").has_value();
    if (!typed) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(typed);
  EXPECT_EQ(run.get(), "") << Lines();

  auto prompts = Prompts();
  ASSERT_EQ(prompts.size(), 3u);
  EXPECT_EQ(prompts[1], "go on");
  EXPECT_EQ(prompts[2], "green");
  auto calls = handler_->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].response, "continued");
  const entities::SessionHistoryItem* follow_up = nullptr;
  for (const auto& item : history_) {
    if (item.ID == "cmd-pause") follow_up = &item;
  }
  ASSERT_NE(follow_up, nullptr);
  EXPECT_EQ(follow_up->Type, entities::kItemUserInput);
  const auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&follow_up->Details);
  ASSERT_NE(input, nullptr);
  ASSERT_TRUE(input->NeedInputIntent);
  EXPECT_TRUE(input->NeedInputIntent->IsPauseCheckpoint);
  EXPECT_EQ(input->NeedInputIntent->Type, entities::NeedUserFeedbackType::kVirirConversation);
  ASSERT_TRUE(input->InputIntent);
  EXPECT_EQ(input->InputIntent->Feedback, "green");
}

TEST(CombinedExpectedOutputPrompt, JoinsTheStepTextAndTheItemValue) {
  struct Case {
    std::string history, value, want;
  };
  const std::vector<Case> cases = {
      {"step text\n", "value", "step text\n\n\nvalue"},
      {" \n", "value", "value"},
      {"step text", "\t", "step text"},
      {"  step  ", "  value  ", "  step  \n\n  value  "},
  };
  for (const Case& c : cases) {
    auto combined = combinedExpectedOutputPrompt(c.history, c.value);
    ASSERT_TRUE(combined) << combined.error().message();
    EXPECT_EQ(*combined, c.want);
  }
  auto empty = combinedExpectedOutputPrompt(" \n", "\t");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "history prompt and expected output value are both empty");
}

TEST(AppendPromptContext, FollowsThePromptAfterExactlyOneBlankLine) {
  struct Case {
    std::string prompt, context, want;
  };
  const std::vector<Case> cases = {
      {"prompt\n\n\n", "## Settings", "prompt\n\n## Settings"},
      {"prompt", "## Settings", "prompt\n\n## Settings"},
      {"prompt\n\n", "", "prompt\n\n"},  // an empty context changes nothing
  };
  for (const Case& c : cases) {
    std::string prompt = c.prompt;
    AppendPromptContext(prompt, c.context);
    EXPECT_EQ(prompt, c.want);
  }
}

}  // namespace
}  // namespace agents
