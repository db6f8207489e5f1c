#include <string>
#include <utility>
#include <vector>

#include "base/task_group.h"
#include "base/text.h"
#include "virir/internal/agents/handlers/outputs/computer_use.h"
#include "virir/internal/agents/handlers/outputs/prompt_context.h"
#include "virir/internal/agents/handlers/outputs/setup.h"
#include "virir/internal/agents/llms/models.h"
#include "virir/internal/agents/virir.h"
#include "virir/internal/networking/manager.h"

namespace agents {

namespace {

using entities::StepOutputStatus;

bool Counted(StepOutputStatus status) {
  return status != StepOutputStatus::FollowUp && status != StepOutputStatus::NeedUserFeedback;
}

// The response as the step messages keep it: "CODE" without a format type, "xml" for "CODE"
// without a language.
void NormaliseResponse(entities::LLMConversation& conversation) {
  if (!conversation.Response) return;
  const auto& response = *conversation.Response;
  const bool unformatted =
      response.FormatType.empty() || response.FormatType == entities::kFormatUnspecified;
  if (!unformatted &&
      !(response.FormatType == entities::kFormatCode && response.Language.empty())) {
    return;
  }
  auto normalised = std::make_shared<entities::LLMResponse>(response);
  if (unformatted) normalised->FormatType = std::string(entities::kFormatCode);
  if (normalised->FormatType == entities::kFormatCode && normalised->Language.empty()) {
    normalised->Language = "xml";
  }
  conversation.Response = std::move(normalised);
}

}  // namespace

void AppendPromptContext(std::string& prompt, const std::string& section) {
  if (section.empty()) return;
  while (!prompt.empty() && prompt.back() == '\n') prompt.pop_back();
  prompt += "\n\n";
  prompt += section;
}

base::Result<std::string> combinedExpectedOutputPrompt(const std::string& history_prompt,
                                                       const std::string& value) {
  const bool history_blank = base::TrimSpace(history_prompt).empty();
  const bool value_blank = base::TrimSpace(value).empty();
  if (history_blank && value_blank) {
    return base::Fail("history prompt and expected output value are both empty");
  }
  if (history_blank) return value;
  if (value_blank) return history_prompt;
  return history_prompt + "\n\n" + value;
}

base::Result<void> Virir::processExpectedOutput(
    const base::Context& ctx, const std::string& history_id, const entities::Workflow& workflow,
    const entities::WorkflowStep& step, std::string& next_step,
    const entities::ExpectedOutputSelectionMetadata& selection, const std::string& step_prompt,
    const entities::Ref<entities::MultimodalContent>& content) {
  std::vector<entities::OutputItem> items;
  for (const entities::ExpectedOutput& output : step.ExpectedOutputs) {
    if (output.ID != selection.SelectedExpectedOutputID) continue;
    for (const entities::OutputItem& item : output.OutputItems) {
      if (item.Purpose == entities::OutputItemPurpose::kDirectResponse) {
        items.push_back(item);
      } else if (item.Purpose == entities::OutputItemPurpose::kNextStep) {
        next_step = item.Value;
      }
    }
    break;
  }

  const bool single_output = step.ExpectedOutputs.size() == 1;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const entities::OutputItem& item = items[i];
    std::string prompt = item.Value;
    entities::Ref<entities::MultimodalContent> item_content;
    if (i == 0 && single_output) {
      auto combined = combinedExpectedOutputPrompt(step_prompt, item.Value);
      if (!combined) return std::unexpected(combined.error());
      prompt = std::move(*combined);
      if (content) item_content = entities::MultimodalContent::Clone(content.get());
    }
    AppendPromptContext(prompt, outputs::WorkflowSettingsPromptContext(workflow.ID));
    AppendPromptContext(prompt, outputs::AddonsPromptContext(workflow));

    auto ran = runOutputItem(ctx, history_id, workflow, step, prompt, item_content,
                             workflow.HandlerKey, item);
    if (!ran) return std::unexpected(ran.error());
    if (*ran == OutputItemResult::kStop) return {};
    if (*ran == OutputItemResult::kFinish) {
      next_step = workflow.FinalStepID;
      return {};
    }
  }
  return {};
}

std::optional<entities::LLMModel> Virir::llmModelForResult(
    const entities::OutputItem* item, const entities::LLMConversation& answered) {
  auto answered_model = [&]() -> std::optional<entities::LLMModel> {
    if (!answered.Model) return std::nullopt;
    return *answered.Model;
  };
  if (item == nullptr) return answered_model();
  auto [params, has] = item->GetModelMetadata();
  if (!has) return answered_model();
  auto model = llms::ModelEntity(AvailableModels(), params);
  if (!model) return answered_model();
  return *model;
}

base::Result<Virir::OutputItemResult> Virir::runOutputItem(
    const base::Context& ctx, const std::string& history_id, const entities::Workflow& workflow,
    const entities::WorkflowStep& step, const std::string& prompt_text,
    const entities::Ref<entities::MultimodalContent>& content, const std::string& handler_key,
    const entities::OutputItem& original) {
  setActiveOutputItem(original);
  const entities::OutputItem item = withSessionModel(original);

  auto [params, has_model] = item.GetModelMetadata();
  if (!has_model) {
    return base::Fail("response output item " + item.ID + " has no model metadata");
  }
  auto model = llms::ModelEntity(AvailableModels(), params);

  auto prompt = std::make_shared<entities::LLMPrompt>();
  prompt->SystemPromptDocumentID = item.InstructionDocumentID;
  prompt->Prompt = prompt_text;
  prompt->FormatType = std::string(entities::kFormatMarkdown);
  prompt->MultimodalContent = content;
  auto conversation = newConversation(prompt, model, entities::kConversationTypeResultGeneration);

  if (auto delivered = deliverSteerMessages(ctx, workflow, history_id, *conversation->Prompt);
      !delivered) {
    return base::Wrap(delivered, "failed to deliver queued user messages");
  }
  deliverBackgroundCompletions(*conversation->Prompt);
  addConversationToHistory(workflow.ID, step.ID, item.ID, history_id, *conversation);

  TurnResult sent =
      sendOutputPromptWithCompaction(ctx, workflow, step, history_id, &item, conversation);
  if (!sent.status) return base::Wrap(sent.status, "failed to send prompt");
  entities::Ref<entities::LLMConversation> answered =
      finishTurn(sent.conversation ? sent.conversation : conversation);

  if (auto compacted = maybeAutoCompact(ctx, item, *answered); !compacted) {
    return base::Wrap(compacted, "failed to auto-compact conversation");
  }

  params_.Set("_virir_state", static_cast<handlers::VirirState*>(this));
  params_.Set("_current_step_id", step.ID);

  int counted = 0;
  while (counted < kMaxOutputItemFollowUps) {
    auto handler = output_handler_->GetHandler(handler_key);
    if (!handler) return base::Fail("eo gen 117 handler not found: " + handler_key);
    auto handled = handler->HandleExpectedOutput(workflow, repository_session_, *answered, item,
                                                 params_, &manager_);
    if (!handled) return base::Wrap(handled, "failed to handle expected output");
    entities::PromptResult result = std::move(*handled);
    if (item.Purpose == entities::OutputItemPurpose::kSetup) updateSetupStatus(result);
    SendHistoryUpdate(workflow.ID, history_id);

    if (result.Status == StepOutputStatus::NeedUserFeedback) {
      const auto type = result.NeedUserFeedbackType;
      if ((type == entities::NeedUserFeedbackType::kUnspecified ||
           type == entities::NeedUserFeedbackType::kVirirAsk ||
           type == entities::NeedUserFeedbackType::kVirirConversation) &&
          !entities::VoiceResponseConfig::Streaming(item.VoiceResponse.get())) {
        scheduleWorkflowVoiceResponse(item.VoiceResponse, result.FollowUpPrompt, history_id,
                                      answered->ID);
      }
      switch (routineRunReply(result)) {
        case RoutineReply::kFinish:
          return OutputItemResult::kFinish;
        case RoutineReply::kRemind:
          result = idleReplyReminder(result);
          break;
        case RoutineReply::kNone:
          break;
      }
    }

    if (result.Status == StepOutputStatus::Done) return OutputItemResult::kNext;
    if (result.Status == StepOutputStatus::Abort) {
      aborted_ = SendErrorAndLeave(workflow.ID, history_id, step.ID, "Session aborted");
      return OutputItemResult::kStop;
    }
    auto followed = handleExpectedOutputResult(ctx, workflow, step, history_id, result, *answered);
    if (!followed) return base::Wrap(followed, "failed to handle expected output result");
    answered = std::move(*followed);
    if (Counted(result.Status)) ++counted;
  }
  return OutputItemResult::kNext;
}

entities::Ref<entities::LLMConversation> Virir::finishTurn(
    entities::Ref<entities::LLMConversation> answered) {
  auto finished = std::make_shared<entities::LLMConversation>(*answered);
  if (finished->Prompt) {
    appendUserMessage(finished->Prompt->Prompt, finished->Prompt->FormatType,
                      finished->Prompt->Language, finished->Prompt->MultimodalContent);
  }
  NormaliseResponse(*finished);
  updateCostsFromConversation(*finished);
  appendResponseToStepMessages(finished->Response);
  return finished;
}

base::Result<entities::Ref<entities::LLMConversation>> Virir::handleExpectedOutputResult(
    const base::Context& ctx, const entities::Workflow& workflow,
    const entities::WorkflowStep& step, const std::string& history_id,
    const entities::PromptResult& result, const entities::LLMConversation& answered) {
  auto prompt = std::make_shared<entities::LLMPrompt>();
  if (answered.Prompt) prompt->SystemPromptDocumentID = answered.Prompt->SystemPromptDocumentID;
  prompt->Prompt = result.FollowUpPrompt;
  prompt->FormatType = std::string(entities::kFormatMarkdown);
  prompt->MultimodalContent = StoreSessionMedia(ctx, result.MultimodalContent);
  const bool generation = result.Status == StepOutputStatus::FollowUp ||
                          result.Status == StepOutputStatus::NeedUserFeedback;

  std::optional<entities::OutputItem> active = activeCompactionOutputItem();
  const entities::OutputItem* active_item = active ? &*active : nullptr;

  if (result.Status == StepOutputStatus::NeedUserFeedback) {
    Question question;
    question.text = result.FollowUpPrompt;
    question.display_source = result.DisplaySource;
    question.type = result.NeedUserFeedbackType == entities::NeedUserFeedbackType::kUnspecified
                        ? entities::NeedUserFeedbackType::kVirirAsk
                        : result.NeedUserFeedbackType;
    std::vector<entities::LLMModel> models;
    if (auto model = llmModelForResult(active_item, answered)) models.push_back(*model);
    question.accepted = acceptedContentKindsForModels(models);
    if (answered.Response) {
      question.reply_content = answered.Response->MultimodalContent;
      question.citations = answered.Response->Citations;
    }
    question.source_conversation_id = answered.ID;
    auto answer = handleNeedFeedback(ctx, workflow, step, history_id, std::move(question));
    if (!answer) return base::Wrap(answer, "failed to handle need feedback");
    answerSetupQuestion();
    prompt->Prompt = result.FeedbackContext.empty()
                         ? answer->text
                         : result.FeedbackContext + "\n\n" + answer->text;
    prompt->MultimodalContent = answer->content;
  }

  if (auto delivered = deliverSteerMessages(ctx, workflow, history_id, *prompt); !delivered) {
    return base::Wrap(delivered, "failed to deliver queued user messages");
  }
  deliverBackgroundCompletions(*prompt);

  auto model = llmModelForResult(active_item, answered);
  if (!model) {
    return base::Fail("failed to get model for result: " +
                      std::to_string(static_cast<int>(result.Status)));
  }
  auto conversation = newConversation(prompt, std::make_shared<entities::LLMModel>(*model),
                                      generation ? entities::kConversationTypeResultGeneration
                                                 : entities::kConversationTypeResultErrorHandling);
  addConversationToHistory(workflow.ID, step.ID, active ? active->ID : std::string(), history_id,
                           *conversation);

  TurnResult sent =
      sendOutputPromptWithCompaction(ctx, workflow, step, history_id, active_item, conversation);
  if (!sent.status) return base::Wrap(sent.status, "failed to send prompt");
  entities::Ref<entities::LLMConversation> finished =
      finishTurn(sent.conversation ? sent.conversation : conversation);
  if (active) {
    if (auto compacted = maybeAutoCompact(ctx, *active, *finished); !compacted) {
      return base::Wrap(compacted, "failed to auto-compact conversation");
    }
  }
  return finished;
}

base::Result<bool> Virir::RunStepSetup(const base::Context& ctx, const entities::Workflow& workflow,
                                       const entities::WorkflowStep& step,
                                       const std::string& history_id) {
  clearSetupStatus();
  outputs::SetWorkflowAddons(workflow.Addons, &manager_);

  std::optional<entities::WorkflowSessionMetadata> metadata = GetWorkflowSessionMetadata();
  const bool find_projects = metadata && metadata->FindProjects;
  for (const entities::OutputItem& item : step.SetupItems()) {
    if (!item.SetupConfig) continue;
    std::vector<entities::SetupRequirement> missing = outputs::MissingSetupRequirements(
        repository_session_, workflow.ID, item.SetupConfig->Requirements);
    if (missing.empty()) continue;

    std::size_t kept_messages = 0;
    {
      std::lock_guard lock(step_messages_mu_);
      kept_messages = step_messages_.size();
    }
    beginSetupStatus(workflow.ID, step, missing, item);
    base::Result<OutputItemResult> ran = OutputItemResult::kNext;
    {
      base::TaskGroup watch(ctx);
      watch.Start([this, workflow_id = workflow.ID, history_id](const base::Context& watch_ctx) {
        watchSetupJobs(watch_ctx, workflow_id, history_id);
      });
      params_.Set("_setup_requirements", item.SetupConfig->Requirements);
      std::string prompt = outputs::SetupPrompt(missing, item.Value, find_projects);
      ran = runOutputItem(ctx, history_id, workflow, step, prompt, nullptr, "workstation_virir",
                          item);
      outputs::EndComputerUse();
      params_.Delete("_setup_requirements");
      watch.Cancel();
      watch.Wait();
    }
    recheckSetup();
    SendHistoryUpdate(workflow.ID, history_id);
    {
      std::lock_guard lock(step_messages_mu_);
      if (step_messages_.size() > kept_messages) step_messages_.resize(kept_messages);
    }
    setActiveOutputItem(std::nullopt);

    if (ran && *ran == OutputItemResult::kStop) return false;
    if (!ran) {
      SendSessionErrorIntent(workflow.ID, history_id, "Setup stopped: " + ran.error().message(),
                             step.ID);
      break;
    }
  }
  return true;
}

}  // namespace agents
