#include <gtest/gtest.h>

#include <thread>

#include "virir/internal/agents/handlers/tests/handler_fixture.h"
#include "virir/internal/agents/handlers/tools/tool_handler.h"

namespace handlers::testing {
namespace {

// A step tool whose answer the test chooses.
class ScriptedTool : public tools::ToolHandler {
 public:
  base::Result<tools::Result> result = tools::Result{};
  std::vector<std::string> lines;
  std::optional<std::string> final_text;
  std::optional<std::string> error;
  std::vector<std::string> ran;
  bool never_ends = false;  // the stream stays open

  tools::StreamingOutput HandleStreamingTool(const base::Context&,
                                             const entities::WorkflowTool& tool,
                                             const entities::Workflow&, repositories::Session,
                                             zeru::DocumentsService*, SessionParams&) override {
    ran.push_back(tool.Name);
    auto stream = std::make_shared<entities::StreamResult>();
    if (never_ends) {
      streams.push_back(stream);
      return {stream, "string"};
    }
    // Everything the tool sends fits the queues: lines, then its end.
    for (const auto& line : lines) stream->Lines.Push(line);
    stream->Lines.Close();
    if (final_text) stream->Result.Push(*final_text);
    if (error) stream->Error.Push(base::Error(*error));
    return {stream, "string"};
  }
  base::Result<tools::Result> HandleTool(const base::Context&, const entities::WorkflowTool& tool,
                                         const entities::Workflow&, repositories::Session,
                                         zeru::DocumentsService*, SessionParams&) override {
    ran.push_back(tool.Name);
    return result;
  }
  std::string Name() const override { return "scripted"; }

  std::vector<std::shared_ptr<entities::StreamResult>> streams;
};

entities::WorkflowTool Tool(std::string name, std::string key, bool stream = false) {
  entities::WorkflowTool tool;
  tool.Name = std::move(name);
  tool.HandlerKey = std::move(key);
  tool.ShouldStream = stream;
  return tool;
}

class StepBodyTest : public HandlerFixture {
 protected:
  StepBodyTest() {
    scripted = std::make_shared<ScriptedTool>();
    handler->toolHandlerRegistry().RegisterHandler("scripted", scripted);
  }

  entities::WorkflowStep& Step() { return workflow.Steps[0]; }

  StepSections Run() {
    state.workflow = workflow;
    NullLineEditor editor;
    return handler->HandleWorkflowWithWebSocketWithMarkdown(context, workflow, editor, params,
                                                            nullptr, "H1");
  }

  entities::Workflow workflow = TwoToolWorkflow();
  SessionParams params;
  std::shared_ptr<ScriptedTool> scripted;
};

TEST_F(StepBodyTest, ToolOutputsBecomeSectionsAndHistory) {
  scripted->result = tools::Result{"# Report", "markdown", {}};
  Step().Tools = {Tool("report", "scripted"), Tool("default", "")};
  Step().ExpectedOutputs.push_back({.ID = "done", .Key = "", .OutputItems = {}, .Condition = "ok"});
  StepSections sections = Run();

  EXPECT_EQ(sections.tools,
            "## Tool Outputs\n\n### Tool 0 (report)\n# Report\n\n"
            "### Tool 1 (default)\nopenai tool handler not yet implemented\n\n\n");
  EXPECT_EQ(sections.expected_outputs, "## Expected Outputs\n- (ID: done): ok\n\n");
  EXPECT_EQ(sections.input, "");

  ASSERT_EQ(state.tool_outputs.size(), 2u);
  const auto& markdown = state.tool_outputs[0];
  EXPECT_EQ(markdown.RawToolOutput, "");  // shown through its display source only
  ASSERT_TRUE(markdown.DisplaySource);
  EXPECT_EQ(markdown.DisplaySource->Kind, "markdown");
  EXPECT_EQ(markdown.DisplaySource->Text, "# Report");
  // The empty handler key took the workflow's ("openai").
  EXPECT_EQ(state.tool_outputs[1].RawToolOutput, "openai tool handler not yet implemented");
  EXPECT_FALSE(state.tool_outputs[1].DisplaySource);

  ASSERT_EQ(state.items.size(), 3u);
  EXPECT_EQ(state.items[0].Type, "step_start");
  EXPECT_EQ(state.items[1].Type, "tool_call");
  EXPECT_EQ(state.items[2].Type, "tool_call");
  EXPECT_EQ(state.history_updates, 5);  // the start, two tool calls, two outputs
}

TEST_F(StepBodyTest, FailedToolKeepsItsErrorAsOutputAndTerminalOutputIsShown) {
  scripted->result = base::Fail("disk full");
  Step().Tools = {Tool("failing", "scripted")};
  Run();
  ASSERT_EQ(state.tool_outputs.size(), 1u);
  EXPECT_EQ(state.tool_outputs[0].RawToolOutput, "Could not run step tool: disk full");
  EXPECT_EQ(state.tool_outputs[0].ToolOutputType, "string");
  EXPECT_EQ(state.tool_outputs[0].Outcome, entities::ToolCallOutcome::kFailed);

  state.tool_outputs.clear();
  scripted->result = tools::Result{"\x1b[32mok\x1b[0m", "terminal_output", {}};
  Run();
  ASSERT_EQ(state.tool_outputs.size(), 1u);
  EXPECT_EQ(state.tool_outputs[0].RawToolOutput, "\x1b[32mok\x1b[0m");
  ASSERT_TRUE(state.tool_outputs[0].DisplaySource);
  EXPECT_EQ(state.tool_outputs[0].DisplaySource->Kind, "terminalANSI");
}

TEST_F(StepBodyTest, MissingHandlerStopsTheStep) {
  Step().Tools = {Tool("lost", "nowhere"), Tool("after", "scripted")};
  Step().ExpectedOutputs.push_back({.ID = "done", .Key = "", .OutputItems = {}, .Condition = "ok"});
  StepSections sections = Run();
  EXPECT_EQ(sections.tools + sections.expected_outputs + sections.input, "");
  EXPECT_TRUE(PrintedLine("Tool handler not found for tool: lost"));
  EXPECT_TRUE(scripted->ran.empty());
  EXPECT_TRUE(state.tool_outputs.empty());
}

TEST_F(StepBodyTest, StreamingToolEndsWithItsResultOrKeepsItsLinesOnError) {
  scripted->lines = {"one ", "two"};
  scripted->error = "connection lost";
  Step().Tools = {Tool("stream", "scripted", true)};
  Run();
  ASSERT_EQ(state.tool_outputs.size(), 1u);
  EXPECT_EQ(state.tool_outputs[0].RawToolOutput, "one two");
  EXPECT_EQ(state.tool_outputs[0].Outcome, entities::ToolCallOutcome::kUnspecified);
  EXPECT_EQ(state.streaming_updates, (std::vector<std::string>{"one ", "one two"}));
  EXPECT_TRUE(PrintedLine("Error calling tool from streaming result: connection lost"));

  state.tool_outputs.clear();
  scripted->error.reset();
  scripted->final_text = "final";
  Run();
  ASSERT_EQ(state.tool_outputs.size(), 1u);
  EXPECT_EQ(state.tool_outputs[0].RawToolOutput, "final");
}

TEST_F(StepBodyTest, StreamThatNeverEndsEndsWithTheContext) {
  scripted->never_ends = true;
  Step().Tools = {Tool("stuck", "scripted", true)};
  Step().ExpectedOutputs.push_back({.ID = "done", .Key = "", .OutputItems = {}, .Condition = "ok"});
  state.workflow = workflow;
  NullLineEditor editor;
  // A minute of the fixture's clock: 60 ms.
  StepSections sections = handler->HandleWorkflowWithWebSocketWithMarkdown(
      context.WithTimeout(std::chrono::minutes(1)), workflow, editor, params, nullptr, "H1");
  EXPECT_EQ(sections.tools + sections.expected_outputs + sections.input, "");
  EXPECT_TRUE(state.tool_outputs.empty());
}

TEST_F(StepBodyTest, ClientActionToolPublishesToTheNamedDevice) {
  Connect();
  entities::WorkflowChannelUser phone;
  phone.ID = "phone";
  state.members.push_back(phone);
  params.Set("target_channel_user_id", std::string("phone"));
  params.Set("action_type", std::string("open_document_detail"));
  params.Set("document_id", std::string("doc-1"));
  Step().Tools = {Tool("open", "client_action")};
  StepSections sections = Run();
  ASSERT_EQ(publisher->actions.size(), 1u);
  EXPECT_EQ(publisher->actions[0].TargetChannelUserID, "phone");
  EXPECT_EQ(publisher->actions[0].OpenDocumentDetail->DocumentID, "doc-1");
  EXPECT_NE(sections.tools.find("client action open_document_detail sent to phone"),
            std::string::npos);
}

TEST_F(StepBodyTest, HandlersThatCannotStreamEndTheStreamWithAnError) {
  for (std::string key : {"openai", "client_action"}) {
    SCOPED_TRACE(key);
    state.tool_outputs.clear();
    Step().Tools = {Tool("streamed", key, true)};
    StepSections sections = Run();
    ASSERT_EQ(state.tool_outputs.size(), 1u);
    EXPECT_EQ(state.tool_outputs[0].RawToolOutput, "");
    EXPECT_TRUE(PrintedLine("Error calling tool from streaming result: " + key +
                            " step tools do not support streaming; set shouldStream to false"));
    EXPECT_NE(sections.tools, "");
  }
}

TEST_F(StepBodyTest, SetupDecidesWhetherTheStepGoesOn) {
  Step().ExpectedOutputs.push_back({.ID = "done", .Key = "", .OutputItems = {}, .Condition = "ok"});
  state.setup_result = base::Fail("repository missing");
  StepSections failed = Run();
  EXPECT_EQ(failed.expected_outputs, "");
  EXPECT_TRUE(PrintedLine("Error running step setup: repository missing"));
  state.setup_result = false;
  EXPECT_EQ(Run().expected_outputs, "");
  state.setup_result = true;
  EXPECT_NE(Run().expected_outputs, "");
}

class StepInputTest : public StepBodyTest {
 protected:
  StepInputTest() {
    Step().NeedUserInput = true;
    Step().UserInputTitle = "Which branch?";
  }
  void Answer(IncomingMessage turn) { ASSERT_TRUE(incoming->TryPush(std::move(turn))); }
};

TEST_F(StepInputTest, AnswerIsPublishedStoredAndSaved) {
  Connect();
  IncomingMessage turn;
  turn.Text = "main";
  Answer(turn);
  StepSections sections = Run();
  EXPECT_EQ(sections.input, "## User Input\nmain\n");
  EXPECT_EQ(state.statuses, (std::vector<VirirWorkflowStatus>{VirirWorkflowStatus::PendingUserInput,
                                                              VirirWorkflowStatus::InProgress}));
  ASSERT_EQ(publisher->feedback.size(), 1u);
  EXPECT_EQ(publisher->feedback[0].Feedback, "main");
  EXPECT_EQ(publisher->feedback[0].Source, entities::UserInputSource::kKeyboard);
  EXPECT_EQ(publisher->feedback[0].Type, entities::UserFeedbackType::kUserInput);

  auto question = state.FindHistoryByTypeAndStep("user_input", "w1", "s1");
  ASSERT_TRUE(question.has_value());
  const auto& input = std::get<entities::SessionHistoryItemUserInput>(question->Details);
  EXPECT_EQ(input.NeedInputIntent->Type, entities::NeedUserFeedbackType::kStepStart);
  EXPECT_EQ(input.NeedInputIntent->DisplaySource->Text, "Which branch?");
  ASSERT_TRUE(input.InputIntent);
  EXPECT_EQ(input.InputIntent->Feedback, "main");
  EXPECT_EQ(state.persisted, std::vector<bool>{false});
  EXPECT_TRUE(state.Called("StepInputWaitEnded"));
  EXPECT_FALSE(params.Get(kParamStepUserInputSource).has_value());
}

TEST_F(StepInputTest, InternalTurnIsNeitherPublishedNorStored) {
  Connect();
  IncomingMessage turn;
  turn.Text = "Background job finished";
  turn.IsInternal = true;
  turn.UserFeedbackType = entities::UserFeedbackType::kBackgroundToolCompletion;
  Answer(turn);
  EXPECT_EQ(Run().input, "## User Input\nBackground job finished\n");
  EXPECT_TRUE(publisher->feedback.empty());
  auto question = state.FindHistoryByTypeAndStep("user_input", "w1", "s1");
  ASSERT_TRUE(question.has_value());
  EXPECT_FALSE(std::get<entities::SessionHistoryItemUserInput>(question->Details).InputIntent);
  EXPECT_TRUE(state.persisted.empty());
}

TEST_F(StepInputTest, VoiceAnswerFromAnotherSessionWithoutConnection) {
  IncomingMessage turn;
  turn.Text = "REPORT done";
  turn.UserInputSource = entities::UserInputSource::kVoiceTranscript;
  turn.Origin = std::make_shared<entities::SessionPeer>();
  turn.Origin->HistoryID = "H7";
  turn.Origin->Name = "Release";
  Answer(turn);
  StepSections sections = Run();
  EXPECT_EQ(sections.input, "## Session Message\n" +
                                SessionMessageModelText(turn.Origin.get(), "REPORT done") + "\n");
  EXPECT_NE(sections.input.find("`history_id: H7`"), std::string::npos);
  EXPECT_EQ(params.GetAs<entities::UserInputSource>(kParamStepUserInputSource),
            entities::UserInputSource::kVoiceTranscript);
  EXPECT_EQ(params.GetAs<std::string>(kParamStepVoiceInputText), "REPORT done");
  // Not connected: no question recorded, nothing published.
  EXPECT_FALSE(state.FindHistoryByTypeAndStep("user_input", "w1", "s1").has_value());
  EXPECT_TRUE(publisher->feedback.empty());
}

TEST_F(StepInputTest, RefusedContentKindStopsTheStep) {
  state.accepted = {entities::ContentKind::kImage};
  IncomingMessage turn;
  turn.Text = "typed";
  Answer(turn);
  StepSections sections = Run();
  EXPECT_EQ(sections.input, "");
  EXPECT_TRUE(PrintedLine("Invalid user input: text input is not accepted for this turn"));
  EXPECT_EQ(state.statuses.back(), VirirWorkflowStatus::PendingUserInput);
}

}  // namespace
}  // namespace handlers::testing
