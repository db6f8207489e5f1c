#include "virir/internal/agents/virir.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/go_format.h"
#include "base/text.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/agents/compaction_plan.h"
#include "virir/internal/agents/llms/models.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"
#include "virir/internal/networking/zeru/documents_service.h"

namespace agents {

namespace {

constexpr char kSummaryPrefix[] = "[Compaction summary]\n";

bool IsWorkflowOutputItem(const entities::Workflow& workflow, const std::string& item_id) {
  if (item_id.empty()) return false;
  for (const entities::WorkflowStep& step : workflow.Steps) {
    for (const entities::ExpectedOutput& output : step.ExpectedOutputs) {
      for (const entities::OutputItem& item : output.OutputItems) {
        if (item.ID == item_id) return true;
      }
    }
  }
  return false;
}

bool IsNothingToCompact(const base::Error& error) {
  return error.message().starts_with(kNothingToCompactPrefix);
}

}  // namespace

// --- Session model overrides ---

void Virir::DispatchSessionModelOverride(const entities::SessionModelOverrideIntent& intent) {
  const std::string history_id = GetCurrentHistoryId();
  if (intent.CommandID.empty() || intent.HistoryID != history_id) return;
  std::optional<entities::Workflow> workflow = GetCurrentWorkflow();
  base::Result<void> applied = setSessionModelOverride(intent, workflow);
  sendSessionModelOverrideResult(intent, applied);
  if (applied) SendHistoryUpdate(workflow ? workflow->ID : intent.WorkflowID, history_id);
}

base::Result<void> Virir::setSessionModelOverride(
    const entities::SessionModelOverrideIntent& request,
    const std::optional<entities::Workflow>& workflow) {
  if (!workflow || request.WorkflowID != workflow->ID) {
    return base::Fail("the model switch does not match the running workflow");
  }
  if (!IsWorkflowOutputItem(*workflow, request.OutputItemID)) {
    return base::Fail("the output item is not part of the running workflow");
  }
  entities::Ref<entities::LLMModel> resolved;
  if (request.Model) {
    entities::ModelParams params = request.Model->GetModelParams();
    if (base::IsBlank(params.RawModelName)) return base::Fail("a model is required");
    resolved = llms::ModelEntity(AvailableModels(), params);
    if (!resolved) {
      base::ValueForError name = base::CutForError(params.RawModelName);
      return base::Fail(name.text + name.note + " is not available on this workstation");
    }
  }
  std::lock_guard lock(model_overrides_mu_);
  if (resolved) {
    session_model_overrides_.insert_or_assign(request.OutputItemID, std::move(resolved));
  } else {
    session_model_overrides_.erase(request.OutputItemID);
  }
  return {};
}

void Virir::sendSessionModelOverrideResult(const entities::SessionModelOverrideIntent& request,
                                           const base::Result<void>& applied) {
  auto live = GetWSConnection();
  if (!live) return;
  if (auto sent = manager_.GetWebSocketService().SendSessionModelOverrideResultIntent(
          ctx_, *live.connection, live.subject, Sender(), request.WorkflowID, request.HistoryID,
          request.CommandID, applied.has_value(),
          applied ? std::string() : applied.error().message());
      !sent) {
    Print("Failed to send SessionModelOverrideResultIntent: " + sent.error().message());
  }
}

entities::OutputItem Virir::withSessionModel(const entities::OutputItem& item) const {
  entities::OutputItem copy = item;
  std::lock_guard lock(model_overrides_mu_);
  if (auto it = session_model_overrides_.find(item.ID); it != session_model_overrides_.end()) {
    copy.SetModel(*it->second);
  }
  return copy;
}

std::vector<entities::SessionModelOverride> Virir::sessionModelOverridesSnapshot() const {
  std::lock_guard lock(model_overrides_mu_);
  std::vector<entities::SessionModelOverride> snapshot;
  snapshot.reserve(session_model_overrides_.size());
  for (const auto& [item_id, model] : session_model_overrides_) {
    snapshot.push_back({item_id, model});
  }
  return snapshot;
}

void Virir::clearSessionModelOverrides() {
  std::lock_guard lock(model_overrides_mu_);
  session_model_overrides_.clear();
}

// --- The active output item ---

void Virir::setActiveOutputItem(std::optional<entities::OutputItem> item) {
  std::unique_lock lock(mu_);
  active_output_item_ = std::move(item);
}

std::optional<entities::OutputItem> Virir::activeCompactionOutputItem() const {
  std::optional<entities::OutputItem> item;
  {
    std::shared_lock lock(mu_);
    item = active_output_item_;
  }
  if (!item) return std::nullopt;
  return withSessionModel(*item);  // modelOverridesMu, without mu_
}

// --- Sending an output item's turn ---

Virir::WorkflowVoiceStreamCandidate Virir::newWorkflowVoiceStreamCandidate(
    const entities::VoiceResponseConfig*, const std::string&, const entities::LLMConversation&) {
  return {};
}

TurnResult Virir::sendOutputPromptWithCompaction(
    const base::Context& ctx, const entities::Workflow& workflow,
    const entities::WorkflowStep& step, const std::string& history_id,
    const entities::OutputItem* item, entities::Ref<entities::LLMConversation> conversation) {
  if (auto applied = applyWorkflowInstructions(ctx, item, *conversation); !applied) {
    return {conversation, std::unexpected(applied.error())};
  }
  auto send = [&](entities::Ref<entities::LLMConversation> turn) {
    if (item == nullptr) {
      return sendPromptWithPauseAndMessages(ctx, workflow, step, history_id, std::move(turn),
                                            nullptr, {});
    }
    WorkflowVoiceStreamCandidate candidate =
        newWorkflowVoiceStreamCandidate(item->VoiceResponse.get(), history_id, *turn);
    TurnResult result = sendPromptWithPauseAndMessages(
        ctx, workflow, step, history_id, std::move(turn), nullptr, candidate.observer);
    std::string text;
    if (result.conversation && result.conversation->Response) {
      text = result.conversation->Response->Response;
    }
    candidate.Complete(text, result.status);
    return result;
  };

  TurnResult result = send(conversation);
  if (result.status || item == nullptr || !item->CompactionConfig ||
      !item->CompactionConfig->AutoCompactionEnabled ||
      !isContextOverflowError(result.status.error())) {
    return result;
  }
  if (auto compacted = runCompaction(ctx, item, entities::CompactionReason::kOverflow, "", "");
      !compacted) {
    return {result.conversation,
            std::unexpected(compacted.error().Wrap("context overflow compaction failed"))};
  }
  // The turn that overflowed goes again over the compacted step messages.
  auto again = std::make_shared<entities::LLMConversation>(
      result.conversation ? *result.conversation : *conversation);
  again->Response = nullptr;
  again->Cost = nullptr;
  again->Status = "UNSPECIFIED";
  again->ErrorMessage.clear();
  return send(std::move(again));
}

// --- Automatic compaction ---

std::int64_t Virir::contextLimitForModel(const entities::LLMModel* model) const {
  if (model == nullptr) return 0;
  entities::ModelParams params = model->GetModelParams();
  if (!params.Provider.empty()) {
    for (const entities::Model& available : AvailableModels()) {
      if (params.SelectsModel(available)) return available.ContextLimit;
    }
  }
  if (model->Model) return model->Model->ContextLimit;
  return 0;
}

base::Result<void> Virir::maybeAutoCompact(const base::Context& ctx,
                                           const entities::OutputItem& item,
                                           const entities::LLMConversation& answered) {
  if (!item.CompactionConfig || !item.CompactionConfig->AutoCompactionEnabled || !answered.Cost) {
    return {};
  }
  const std::int64_t limit = contextLimitForModel(answered.Model.get());
  if (limit <= 0) return {};
  const auto limit_tokens = static_cast<std::uint64_t>(limit);
  const std::uint64_t reserve = item.CompactionConfig->ReserveTokenCount;
  if (reserve >= limit_tokens) return {};
  const std::int64_t sum = answered.Cost->InputTokens + answered.Cost->OutputTokens;
  const std::uint64_t used = sum < 0 ? 0 : static_cast<std::uint64_t>(sum);
  if (limit_tokens - reserve >= used) return {};
  auto compacted = runCompaction(ctx, &item, entities::CompactionReason::kThreshold, "", "");
  if (!compacted && !IsNothingToCompact(compacted.error())) return compacted;
  return {};
}

// --- Manual compaction ---

base::Result<void> Virir::DispatchCompactionRequest(
    const entities::CompactionRequestIntent& request) {
  std::optional<entities::Workflow> workflow = GetCurrentWorkflow();
  if (!workflow || request.HistoryID != GetCurrentHistoryId() ||
      request.WorkflowID != workflow->ID || request.StepID != GetCurrentStepID()) {
    return base::Fail("compaction request does not match the active workflow step");
  }
  if (base::IsBlank(request.RequestID)) return base::Fail("compaction request id is required");
  std::optional<entities::OutputItem> item = activeCompactionOutputItem();
  if (!item || !item->CompactionConfig) {
    return base::Fail("compaction is not configured for the active output item");
  }
  // The task's context ends only when the agent is torn down, not with this dispatch.
  tasks_.Start([this, item = std::move(*item), request](const base::Context& task_ctx) {
    if (auto compacted = runCompaction(task_ctx, &item, entities::CompactionReason::kManual,
                                       request.RequestID, request.CustomInstructions);
        !compacted) {
      Print("Compaction request failed: " + compacted.error().message());
    }
  });
  return {};
}

// --- Compacting ---

base::Result<compactionPlan> Virir::prepareCompaction(
    const entities::CompactionConfig& config) const {
  std::vector<entities::ChatMessage> messages = GetSessionStepMessages();
  std::vector<entities::SessionHistoryItem> items = transcript_->GetHistories();
  std::string step_id;
  {
    std::shared_lock lock(mu_);
    step_id = current_step_id_;
  }
  return planCompaction(std::move(messages), items, step_id, config);
}

void Virir::insertCompactionHistory(entities::SessionHistoryItem item,
                                    const std::string& before_id) {
  transcript_->UpdateHistories([&](std::vector<entities::SessionHistoryItem>& items) {
    insertCompactionItem(items, std::move(item), before_id);
  });
}

void Virir::completeCompactionHistory(
    const std::string& item_id, entities::Ref<entities::CompactionCompletedIntent> completed) {
  transcript_->UpdateHistories([&](std::vector<entities::SessionHistoryItem>& items) {
    completeCompactionItem(items, item_id, std::move(completed));
  });
}

base::Result<void> Virir::runCompaction(const base::Context& ctx, const entities::OutputItem* item,
                                        entities::CompactionReason reason,
                                        const std::string& request_id,
                                        const std::string& custom_instructions) {
  if (!compaction_mu_.try_lock()) return base::Fail("compaction is already in progress");

  std::string workflow_id;
  std::string step_id;
  std::shared_ptr<llms::LLMManager> llm;
  {
    std::unique_lock lock(mu_);
    compaction_running_ = true;
    if (current_workflow_) workflow_id = current_workflow_->ID;
    step_id = current_step_id_;
    llm = llm_manager_;
  }
  const std::string history_id = GetCurrentHistoryId();
  // The run's end: compactionMu is free again once the devices learn that nothing runs.
  struct EndRun {
    Virir* agent;
    const std::string& workflow_id;
    const std::string& history_id;
    ~EndRun() {
      agent->compaction_mu_.unlock();
      {
        std::unique_lock lock(agent->mu_);
        agent->compaction_running_ = false;
      }
      agent->SendHistoryUpdate(workflow_id, history_id);
    }
  } end_run{this, workflow_id, history_id};

  if (llmOperationActive()) return base::Fail("cannot compact while an LLM conversation is active");
  if (item == nullptr || !item->CompactionConfig) return base::Fail("compaction is not configured");
  const entities::CompactionConfig config = *item->CompactionConfig;
  base::Result<compactionPlan> planned = prepareCompaction(config);
  if (!planned) return std::unexpected(planned.error());
  const compactionPlan& plan = *planned;
  auto [params, has_model] = item->GetModelMetadata();
  if (!has_model) return base::Fail("compaction output item has no model metadata");
  entities::Ref<entities::LLMModel> summary_model = llms::ModelEntity(AvailableModels(), params);

  // The start, recorded before the kept tail.
  auto start = std::make_shared<entities::CompactionStartIntent>();
  start->WorkflowID = workflow_id;
  start->StepID = step_id;
  start->HistoryID = history_id;
  start->CompactionID = core::ulid::Generate();
  start->RequestID = request_id;
  start->Reason = reason;
  start->CustomInstructions = custom_instructions;
  start->TokensBefore = plan.tokensBefore;
  start->StartedAt = Now();
  start->FirstRetainedHistoryItemID = plan.firstRetainedHistoryID;
  start->RetainedHistoryItemIDs = plan.retainedHistoryIDs;
  start->RetainedConversationIDs = plan.retainedConversationIDs;
  const std::string item_id = core::ulid::Generate();
  insertCompactionHistory(
      entities::SessionHistoryItem{
          .ID = item_id,
          .EventTime = start->StartedAt,
          .Type = std::string(entities::kItemCompaction),
          .Details = entities::SessionHistoryItemCompaction{start, nullptr, history_id}},
      plan.firstRetainedHistoryID);
  SendHistoryUpdate(workflow_id, history_id);
  if (auto saved = PersistHistory(ctx, false); !saved) {
    Print("Failed to persist compaction start: " + saved.error().message());
  }

  auto completed = std::make_shared<entities::CompactionCompletedIntent>();
  completed->WorkflowID = start->WorkflowID;
  completed->StepID = start->StepID;
  completed->HistoryID = start->HistoryID;
  completed->CompactionID = start->CompactionID;
  completed->RequestID = start->RequestID;
  completed->Reason = reason;
  completed->TokensBefore = plan.tokensBefore;
  completed->FirstRetainedHistoryItemID = plan.firstRetainedHistoryID;
  completed->RetainedHistoryItemIDs = plan.retainedHistoryIDs;
  completed->RetainedConversationIDs = plan.retainedConversationIDs;
  completed->SummaryModel = summary_model;

  auto summarize = [&]() -> base::Result<void> {
    base::Result<entities::Document> document =
        manager_.GetDocumentsService().GetDocument(ctx, config.SummaryInstructionDocumentID);
    if (!document) {
      return base::Wrap(document, "failed to get compaction summary instruction document");
    }
    const std::string_view instructions = base::TrimSpace(document->Content);
    if (instructions.empty()) {
      return base::Fail("compaction summary instruction document was empty");
    }
    std::string prompt(instructions);
    prompt += "\n\n<conversation>\n";
    prompt += serializeMessagesForCompaction(plan.messagesToSummarize);
    prompt += "\n</conversation>";
    if (std::string_view extra = base::TrimSpace(custom_instructions); !extra.empty()) {
      prompt += "\n\nAdditional instructions:\n";
      prompt += extra;
    }

    entities::LLMConversation conversation;
    conversation.ID = core::ulid::Generate();
    conversation.Model = summary_model;
    conversation.Type = std::string(entities::kConversationTypeResultGeneration);
    conversation.Prompt = std::make_shared<entities::LLMPrompt>();
    conversation.Prompt->Prompt = std::move(prompt);
    conversation.Prompt->FormatType = std::string(entities::kFormatMarkdown);
    conversation.CreatedAt = Now().UnixSeconds();
    conversation.UpdatedAt = conversation.CreatedAt;
    if (!llm) return base::Fail("no LLM manager is configured");
    if (auto sent = llm->SendPromptWithMessages(ctx, {}, conversation, {}); !sent) return sent;
    if (!conversation.Response || base::IsBlank(conversation.Response->Response)) {
      return base::Fail("compaction summary was empty");
    }

    const entities::Time completed_at = Now();
    entities::ChatMessage summary;
    summary.Role = "user";
    summary.Content = kSummaryPrefix + conversation.Response->Response;
    summary.FormatType = std::string(entities::kFormatMarkdown);
    summary.CreatedAt = completed_at;
    {
      std::lock_guard lock(step_messages_mu_);
      base::Result<std::vector<entities::ChatMessage>> compacted =
          compactedStepMessages(step_messages_, plan, std::move(summary));
      if (!compacted) return std::unexpected(compacted.error());
      step_messages_ = std::move(*compacted);
      completed->EstimatedTokensAfter = estimateMessages(step_messages_);
    }
    completed->Status = entities::CompactionStatus::kCompleted;
    completed->Summary = conversation.Response->Response;
    completed->SummaryCost = conversation.Cost;
    completed->CompletedAt = completed_at;
    updateCostsFromConversation(conversation);
    return {};
  };

  base::Result<void> outcome = summarize();
  if (!outcome) {
    completed->Status = entities::CompactionStatus::kFailed;
    completed->ErrorMessage = outcome.error().message();
    completed->CompletedAt = Now();
  }
  completeCompactionHistory(item_id, completed);
  SendHistoryUpdate(workflow_id, history_id);
  if (auto saved = PersistHistory(ctx, false); !saved) {
    Print("Failed to persist compaction completion: " + saved.error().message());
  }
  return outcome;
}

// --- Availability ---

entities::Ref<entities::CompactionAvailability> Virir::compactionAvailability() const {
  auto availability = std::make_shared<entities::CompactionAvailability>();
  std::optional<entities::OutputItem> item = activeCompactionOutputItem();
  if (!item || !item->CompactionConfig || !item->GetModelMetadata().second) {
    availability->UnavailableReason = entities::CompactionUnavailableReason::kNotConfigured;
    return availability;
  }
  availability->Configured = true;
  bool running = false;
  {
    std::shared_lock lock(mu_);
    running = compaction_running_;
  }
  if (running) {
    availability->UnavailableReason = entities::CompactionUnavailableReason::kInProgress;
    return availability;
  }
  if (llmOperationActive()) {
    availability->UnavailableReason = entities::CompactionUnavailableReason::kLLMActive;
    return availability;
  }
  base::Result<compactionPlan> plan = prepareCompaction(*item->CompactionConfig);
  if (plan) {
    availability->CanCompact = true;
  } else if (plan.error().Is(ErrNoCompletedTurnBeforeOpenTail)) {
    availability->UnavailableReason =
        entities::CompactionUnavailableReason::kInsufficientCompletedTurns;
  } else if (plan.error().Is(ErrNothingBeforeRetainedTurn)) {
    availability->UnavailableReason =
        entities::CompactionUnavailableReason::kNothingBeforeRetainedTail;
  }
  return availability;
}

}  // namespace agents
