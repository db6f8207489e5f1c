#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/task_group.h"
#include "virir/internal/agents/handlers/handler.h"
#include "virir/internal/entities/serializers/markdown.h"

namespace handlers {
namespace {

// The label of a failed publication and of a failed save, in blue.
constexpr char kErrorLabel[] = "\x1b[34m[Error]\x1b[0m";
constexpr char kHistoryLabel[] = "\x1b[34m[History]\x1b[0m";

std::shared_ptr<entities::RenderSource> Display(std::string_view kind, std::string text) {
  auto source = std::make_shared<entities::RenderSource>();
  source->Kind = std::string(kind);
  source->Text = std::move(text);
  return source;
}

}  // namespace

StepSections Handler::HandleWorkflowWithWebSocketWithMarkdown(
    const base::Context& ctx, const entities::Workflow& workflow, LineEditor& editor,
    SessionParams& params, zeru::DocumentsService* documents, const std::string& history_id) {
  auto found = workflow.GetCurrentStep(state_.GetCurrentStepID());
  if (!found) return {};
  const entities::WorkflowStep& step = *found;
  std::vector<entities::ContentKind> accepted = state_.AcceptedContentKindsForStep(step, workflow);

  state_.AddToHistories(entities::SessionHistoryItem{
      .ID = NewID(),
      .EventTime = Now(),
      .Type = std::string(entities::kItemStepStart),
      .Details = entities::SessionHistoryItemStepStart{step.ID, workflow.ID, history_id}});
  state_.SendHistoryUpdate(workflow.ID, history_id);

  std::vector<std::string> outputs;
  for (const auto& tool : step.Tools) {
    auto start = std::make_shared<entities::StepToolStartIntent>();
    start->WorkflowID = workflow.ID;
    start->StepID = step.ID;
    start->ToolName = tool.Name;
    start->ShouldStream = tool.ShouldStream;
    entities::SessionHistoryItemToolCall call;
    call.StartIntent = start;
    call.HistoryId = history_id;
    state_.AddToHistories(entities::SessionHistoryItem{.ID = NewID(),
                                                       .EventTime = Now(),
                                                       .Type = std::string(entities::kItemToolCall),
                                                       .Details = std::move(call)});
    state_.SendHistoryUpdate(workflow.ID, history_id);

    const std::string& key = tool.HandlerKey.empty() ? workflow.HandlerKey : tool.HandlerKey;
    std::shared_ptr<tools::ToolHandler> handler = registry_.GetHandler(key);
    if (!handler) {
      Print("Tool handler not found for tool: " + tool.Name);
      return {};
    }

    std::string output;
    std::string output_type;
    entities::ToolCallOutcome outcome = entities::ToolCallOutcome::kUnspecified;
    std::vector<entities::Ref<entities::Artifact>> artifacts;
    if (tool.ShouldStream) {
      output = RunStreamingTool(ctx, *handler, tool, workflow, step.ID, documents, params,
                                history_id, output_type);
    } else {
      auto result = handler->HandleTool(ctx, tool, workflow, state_.GetRepositorySession(),
                                        documents, params);
      if (result) {
        output = std::move(result->Output);
        output_type = std::move(result->OutputType);
        artifacts = std::move(result->Artifacts);
      } else {
        output = "Could not run step tool: " + result.error().message();
        output_type = "string";
        outcome = entities::ToolCallOutcome::kFailed;
      }
    }
    if (ctx.Done()) return {};

    entities::StepToolOutputIntent out;
    out.WorkflowID = workflow.ID;
    out.StepID = step.ID;
    out.ToolName = tool.Name;
    out.RawToolOutput = output;
    out.ToolOutputType = output_type;
    out.Outcome = outcome;
    out.Artifacts = std::move(artifacts);
    if (output_type == "markdown") {
      out.DisplaySource = Display(entities::kRenderKindMarkdown, output);
      out.RawToolOutput.clear();
    } else if (output_type == "terminal_output") {
      out.DisplaySource = Display(entities::kRenderKindTerminalANSI, output);
    }
    std::string item_id =
        state_.SetToolHistoryOutputIntent(workflow.ID, step.ID, tool.Name, "", out);
    if (!item_id.empty()) state_.SendHistoryUpdate(workflow.ID, history_id);
    outputs.push_back(std::move(output));
  }

  StepSections sections;
  if (!step.Tools.empty()) {
    auto rendered = serializers::ToMarkdownMultipleTools(step.Tools, outputs);
    if (!rendered) {
      Print("Error converting tools to markdown: " + rendered.error().message());
      return {};
    }
    sections.tools = *rendered + "\n";
  }
  if (!step.ExpectedOutputs.empty()) {
    auto rendered = serializers::ToMarkdownMultipleExpectedOutputs(step.ExpectedOutputs);
    if (rendered) sections.expected_outputs = *rendered + "\n";
  }

  auto setup = state_.RunStepSetup(ctx, workflow, step, history_id);
  if (!setup) {
    Print("Error running step setup: " + setup.error().message());
    return {};
  }
  if (!*setup) return {};

  if (step.NeedUserInput) {
    bool stop = false;
    sections.input = AskForInput(ctx, workflow, step, editor, params, history_id, accepted, stop);
    if (stop) return {};
  }
  return sections;
}

std::string Handler::RunStreamingTool(const base::Context& ctx, tools::ToolHandler& handler,
                                      const entities::WorkflowTool& tool,
                                      const entities::Workflow& workflow,
                                      const std::string& step_id, zeru::DocumentsService* documents,
                                      SessionParams& params, const std::string& history_id,
                                      std::string& output_type) {
  tools::StreamingOutput streaming = handler.HandleStreamingTool(
      ctx, tool, workflow, state_.GetRepositorySession(), documents, params);
  output_type = streaming.OutputType;
  std::shared_ptr<entities::StreamResult> stream = streaming.Stream;
  if (!stream) {
    Print("Error calling tool from streaming result: " + tool.Name + " returned no stream");
    return "";
  }

  // The lines so far and their concatenation, shared with the consumer.
  std::mutex mutex;
  std::vector<std::string> lines;
  std::string output;
  base::TaskGroup consumer(ctx);
  consumer.Start([&](const base::Context& task_ctx) {
    while (auto line = stream->Lines.Pop(task_ctx)) {
      std::string so_far;
      {
        std::lock_guard lock(mutex);
        lines.push_back(*line);
        output += *line;
        so_far = output;
      }
      state_.SendToolStreamingUpdate(workflow.ID, step_id, tool.Name, output_type, history_id, "",
                                     so_far);
    }
  });

  // The first of the final text and the error.
  struct Ending {
    std::mutex mutex;
    std::condition_variable cv;
    std::optional<std::string> result;
    std::optional<base::Error> error;
    int sources_ended = 0;
  } ending;
  {
    base::TaskGroup waiters(ctx);
    waiters.Start([&](const base::Context& task_ctx) {
      auto result = stream->Result.Pop(task_ctx);
      {
        std::lock_guard lock(ending.mutex);
        if (result) ending.result = std::move(*result);
        ++ending.sources_ended;
      }
      ending.cv.notify_all();
    });
    waiters.Start([&](const base::Context& task_ctx) {
      auto error = stream->Error.Pop(task_ctx);
      {
        std::lock_guard lock(ending.mutex);
        if (error) ending.error = std::move(*error);
        ++ending.sources_ended;
      }
      ending.cv.notify_all();
    });
    std::unique_lock lock(ending.mutex);
    ctx.Wait(ending.cv, lock, [&] {
      return ending.result.has_value() || ending.error.has_value() || ending.sources_ended == 2;
    });
    lock.unlock();
    waiters.Cancel();
  }
  consumer.Wait();

  std::lock_guard lock(mutex);
  if (ending.result) return *ending.result;
  if (ending.error) {
    Print("Error calling tool from streaming result: " + ending.error->message());
  }
  return output;
}

std::string Handler::AskForInput(const base::Context& ctx, const entities::Workflow& workflow,
                                 const entities::WorkflowStep& step, LineEditor& editor,
                                 SessionParams& params, const std::string& history_id,
                                 const std::vector<entities::ContentKind>& accepted, bool& stop) {
  LiveConnection live = state_.GetWSConnection();
  auto question_display = Display(entities::kRenderKindPlainText, step.UserInputTitle);
  state_.SetStatus(VirirWorkflowStatus::PendingUserInput);
  if (live) {
    auto question = std::make_shared<entities::StepNeedUserFeedbackIntent>();
    question->WorkflowID = workflow.ID;
    question->StepID = step.ID;
    question->HistoryId = history_id;
    question->AcceptedContentKinds = accepted;
    question->Type = entities::NeedUserFeedbackType::kStepStart;
    question->VoiceRecognitionContext = step.EffectiveVoiceRecognitionContext("");
    question->DisplaySource = question_display;
    entities::SessionHistoryItemUserInput input;
    input.NeedInputIntent = question;
    input.HistoryId = history_id;
    state_.AddToHistories(
        entities::SessionHistoryItem{.ID = NewID(),
                                     .EventTime = Now(),
                                     .Type = std::string(entities::kItemUserInput),
                                     .Details = std::move(input)});
    state_.SendHistoryUpdate(workflow.ID, history_id);
  }

  std::function<void()> end_wait = state_.WaitForStepInput(ctx, step);
  auto read = CreateEnhancedReadline(ctx, editor)();
  if (end_wait) end_wait();
  if (!read) {
    Print("Error reading user input: " + read.error().message());
    stop = true;
    return "";
  }
  IncomingMessage turn = std::move(*read);

  entities::UserInputSource source = turn.UserInputSource;
  if (source == entities::UserInputSource::kUnspecified) {
    source = entities::UserInputSource::kKeyboard;
  }
  entities::UserFeedbackType type = turn.UserFeedbackType;
  if (type == entities::UserFeedbackType::kUnspecified) {
    type = entities::UserFeedbackType::kUserInput;
  }
  if (turn.UserInputSource == entities::UserInputSource::kVoiceTranscript) {
    params.Set(kParamStepUserInputSource, entities::UserInputSource::kVoiceTranscript);
    params.Set(kParamStepVoiceInputText, turn.Text);
  }
  if (auto valid = entities::ValidateUserInput(turn.Text, turn.MultimodalContent.get(), accepted);
      !valid) {
    Print("Invalid user input: " + valid.error().message());
    stop = true;
    return "";
  }
  entities::Ref<entities::MultimodalContent> content =
      state_.StoreSessionMedia(ctx, turn.MultimodalContent);

  if (live && !turn.IsInternal) {
    auto feedback = std::make_shared<entities::StepUserFeedbackIntent>();
    feedback->WorkflowID = workflow.ID;
    feedback->StepID = step.ID;
    feedback->Feedback = turn.Text;
    feedback->HistoryId = history_id;
    feedback->MultimodalContent = content;
    feedback->Type = type;
    feedback->Source = source;
    feedback->Origin = turn.Origin;
    if (publisher_) {
      auto sent = publisher_->SendUserFeedback(options_.context, *live.connection, live.subject,
                                               channel_user_, *feedback);
      if (!sent) {
        PrintLabelled(kErrorLabel, " Failed to send UserFeedbackIntent via WebSocket: " +
                                       sent.error().message());
      }
    }
    auto item = state_.FindHistoryByTypeAndStep(entities::kItemUserInput, workflow.ID, step.ID);
    if (item && state_.SetUserInputAnswer(item->ID, feedback)) {
      state_.SendHistoryUpdate(workflow.ID, history_id);
      if (auto saved = state_.PersistHistory(ctx, false); !saved) {
        PrintLabelled(kHistoryLabel,
                      " Failed to persist user input checkpoint: " + saved.error().message());
      }
    }
  }
  state_.SetStatus(VirirWorkflowStatus::InProgress);
  if (content && !content->Parts.empty()) {
    params.Set(kParamStepMultimodalContent, entities::MultimodalContent(*content));
  }
  if (turn.Origin) {
    return "## Session Message\n" + SessionMessageModelText(turn.Origin.get(), turn.Text) + "\n";
  }
  return "## User Input\n" + turn.Text + "\n";
}

}  // namespace handlers
