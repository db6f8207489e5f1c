#include "virir/internal/agents/virir.h"

#include <fmt/format.h>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/agents/handlers/wake.h"
#include "virir/internal/agents/tool_runs.h"
#include "virir/internal/agents/user_inbox.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_service.h"

namespace agents {

namespace {

constexpr char kErrorLabel[] = "\x1b[34m[Error]\x1b[0m";
constexpr char kHistoryLabel[] = "\x1b[34m[History]\x1b[0m";

// Put in front of a queued message that answers a question of the agent.
constexpr std::string_view kQueuedAnswerNote =
    "[The user sent this message while you were still working, before your question was shown. "
    "It may not answer the question; do not treat it as approval. Ask again if the answer is "
    "unclear.]\n\n";

// Notification kinds: a question, a conversation turn, a blocked routine run.
constexpr int kNotifyNeedInput = 3;
constexpr int kNotifyConversationTurn = 7;
constexpr int kNotifyRoutineBlocked = 8;

}  // namespace

std::optional<handlers::IncomingMessage> Virir::waitForInputFromRemote(
    const base::Context& ctx, const std::shared_ptr<handlers::WakeSignal>& queued,
    const std::shared_ptr<handlers::WakeSignal>& completions) {
  auto waker = std::make_shared<handlers::Waker>();
  incoming_->watchers().Add(waker);
  if (queued) queued->watchers().Add(waker);
  if (completions) completions->watchers().Add(waker);
  std::optional<handlers::IncomingMessage> received;
  while (true) {
    auto seen = waker->Seq();
    if ((queued && queued->Take()) || (completions && completions->Take())) break;
    if ((received = incoming_->TryPop())) break;
    if (!waker->WaitPast(ctx, seen)) break;
  }
  incoming_->watchers().Remove(waker);
  if (queued) queued->watchers().Remove(waker);
  if (completions) completions->watchers().Remove(waker);
  return received;
}

base::Result<Virir::Answer> Virir::handleNeedFeedback(const base::Context& ctx,
                                                      const entities::Workflow& workflow,
                                                      const entities::WorkflowStep& step,
                                                      const std::string& history_id,
                                                      Question question) {
  SetStatus(handlers::VirirWorkflowStatus::PendingUserInput);
  clearPendingPause();

  const bool watch_signals = question.type == entities::NeedUserFeedbackType::kVirirAsk ||
                             question.type == entities::NeedUserFeedbackType::kVirirConversation;
  std::optional<handlers::IncomingMessage> answer;
  bool answer_was_queued = false;
  if (watch_signals) {
    auto queued = takeQueuedUserMessages(false);
    if (!queued.empty()) {
      answer = combinedUserMessage(queued);
      answer_was_queued = true;
    }
  }
  const bool routine_blocks = routineRunBlocks() &&
                              question.type == entities::NeedUserFeedbackType::kVirirAsk &&
                              !answer_was_queued;

  if (!GetWSConnection()) return base::Fail("no input from WebSocket or CLI");

  std::string notification_id;
  if (!answer_was_queued && !question.pause_checkpoint) {
    int kind = question.type == entities::NeedUserFeedbackType::kVirirConversation
                   ? kNotifyConversationTurn
                   : kNotifyNeedInput;
    if (routine_blocks) {
      routineRunBlock(question.text);
      kind = kNotifyRoutineBlocked;
    }
    if (routine_blocks || !routineRunOrchestrated() ||
        question.type != entities::NeedUserFeedbackType::kVirirConversation) {
      pubsub::v1::SessionNotification notification;
      notification.set_kind(static_cast<pubsub::v1::SessionNotificationKind>(kind));
      notification.set_body(question.text);
      notification.mutable_workflow_input()->set_step_id(step.ID);
      notification_id = NotifySession(ctx, std::move(notification));
    }
  }
  // The notification lives until this question returns, whichever way.
  struct ResolveOnReturn {
    Virir* agent;
    const base::Context& ctx;
    const std::string& id;
    ~ResolveOnReturn() {
      if (!id.empty()) agent->ResolveSessionNotification(ctx, id);
    }
  } resolve_on_return{this, ctx, notification_id};

  // Record the question.
  bool reopened = false;
  if (auto resume = params_.GetAs<bool>("_resume_fork_checkpoint"); resume && *resume) {
    params_.Delete("_resume_fork_checkpoint");
    transcript_->UpdateHistories([&](std::vector<entities::SessionHistoryItem>& items) {
      for (auto it = items.rbegin(); it != items.rend(); ++it) {
        auto* details = std::get_if<entities::SessionHistoryItemUserInput>(&it->Details);
        if (!details || !details->NeedInputIntent ||
            details->NeedInputIntent->WorkflowID != workflow.ID ||
            details->NeedInputIntent->StepID != step.ID) {
          continue;
        }
        auto need =
            std::make_shared<entities::StepNeedUserFeedbackIntent>(*details->NeedInputIntent);
        need->HistoryId = history_id;
        details->NeedInputIntent = std::move(need);
        details->InputIntent = nullptr;
        details->HistoryId = history_id;
        reopened = true;
        return;
      }
    });
  }
  if (!reopened) {
    std::string selected;
    if (auto id = params_.GetAs<std::string>("_selected_expected_output_id")) selected = *id;
    auto need = std::make_shared<entities::StepNeedUserFeedbackIntent>();
    need->WorkflowID = workflow.ID;
    need->StepID = step.ID;
    need->HistoryId = history_id;
    need->AcceptedContentKinds = question.accepted;
    need->Citations = question.citations;
    need->MultimodalContent = entities::MultimodalContent::Clone(question.reply_content.get());
    need->Type = question.type;
    need->VoiceRecognitionContext = step.EffectiveVoiceRecognitionContext(selected);
    need->SourceConversationID = question.source_conversation_id;
    need->DisplaySource = question.display_source;
    if (!need->DisplaySource) {
      need->DisplaySource = std::make_shared<entities::RenderSource>(
          entities::RenderSource{.Kind = "markdown",
                                 .Text = question.text,
                                 .Language = std::nullopt,
                                 .SyntaxArtifact = nullptr});
    }
    need->IsPauseCheckpoint = question.pause_checkpoint;
    std::string item_id = question.item_id.empty() ? core::ulid::Generate() : question.item_id;
    AddToHistories(entities::SessionHistoryItem{
        .ID = item_id,
        .EventTime = Now(),
        .Type = std::string(entities::kItemUserInput),
        .Details =
            entities::SessionHistoryItemUserInput{
                .NeedInputIntent = need, .InputIntent = nullptr, .HistoryId = history_id},
    });
    for (const auto& citation : question.citations) {
      if (!isGroundingLink(citation)) continue;
      tasks_.Start([this, workflow_id = workflow.ID, history_id, item_id](const base::Context&) {
        resolveGroundingLinks(workflow_id, history_id, item_id);
      });
      break;
    }
  }
  SendHistoryUpdate(workflow.ID, history_id);
  if (auto saved = PersistHistory(ctx, false); !saved) {
    Print(fmt::format("{} Failed to persist conversation checkpoint: {}", kHistoryLabel,
                      saved.error().message()));
  }

  // Wait for the answer.
  std::vector<std::string> set_aside;
  std::optional<base::Error> ended;
  while (!answer) {
    if (watch_signals) {
      auto queued = takeQueuedUserMessages(false);
      if (!queued.empty()) {
        answer = combinedUserMessage(queued);
        answer_was_queued = true;
        break;
      }
      auto completions = takeBackgroundCompletions();
      if (!completions.empty()) {
        handlers::IncomingMessage done;
        done.Text = backgroundCompletionText(completions);
        done.UserFeedbackType = entities::UserFeedbackType::kBackgroundToolCompletion;
        for (const auto& completion : completions) done.ToolItemIDs.push_back(completion.itemID);
        answer = std::move(done);
        break;
      }
    }
    auto received =
        waitForInputFromRemote(ctx, watch_signals ? user_message_arrived_ : nullptr,
                               watch_signals ? background_completion_arrived_ : nullptr);
    if (auto err = ctx.Err()) {
      ended = *err;
      break;
    }
    if (!received) continue;
    if (received->IsInternal) {
      set_aside.push_back(std::move(received->Text));
      continue;
    }
    answer = std::move(*received);
  }
  for (auto& text : set_aside) {
    tasks_.Start([this, text = std::move(text)](const base::Context&) {
      handlers::IncomingMessage message;
      message.Text = text;
      message.IsInternal = true;
      incoming_->TryPush(std::move(message));
    });
  }
  if (routine_blocks) routineRunResume();
  if (ended) return std::unexpected(*ended);

  // Accept the answer.
  if (auto valid = entities::ValidateUserInput(answer->Text, answer->MultimodalContent.get(),
                                               question.accepted);
      !valid) {
    return std::unexpected(valid.error());
  }
  auto content = StoreSessionMedia(ctx, answer->MultimodalContent);
  auto feedback_type = answer->UserFeedbackType == entities::UserFeedbackType::kUnspecified
                           ? entities::UserFeedbackType::kUserInput
                           : answer->UserFeedbackType;
  if (auto live = GetWSConnection()) {
    if (auto sent = manager_.GetWebSocketService().SendUserFeedbackIntent(
            base::Context(ctx.shared_clock()), *live.connection, live.subject, Sender(),
            workflow.ID, step.ID, answer->Text, history_id, content.get(), feedback_type,
            answer->UserInputSource, answer->ToolItemIDs, answer->Origin.get());
        !sent) {
      Print(fmt::format("{} Failed to send UserFeedbackIntent via WebSocket: {}", kErrorLabel,
                        sent.error().message()));
    }
  } else {
    Print(fmt::format("{} Failed to send UserFeedbackIntent via WebSocket: {}", kErrorLabel,
                      "no websocket connection available"));
  }
  auto reply = std::make_shared<entities::StepUserFeedbackIntent>();
  reply->WorkflowID = workflow.ID;
  reply->StepID = step.ID;
  reply->Feedback = answer->Text;
  reply->HistoryId = history_id;
  reply->MultimodalContent = content;
  reply->Type = feedback_type;
  reply->Source = answer->UserInputSource;
  reply->ToolItemIDs = answer->ToolItemIDs;
  reply->Origin = answer->Origin;
  if (auto item = FindHistoryByTypeAndStep(entities::kItemUserInput, workflow.ID, step.ID)) {
    SetUserInputAnswer(item->ID, reply);
  }
  SendHistoryUpdate(workflow.ID, history_id);
  if (auto saved = PersistHistory(ctx, false); !saved) {
    Print(fmt::format("{} Failed to persist user input checkpoint: {}", kHistoryLabel,
                      saved.error().message()));
  }
  SetStatus(handlers::VirirWorkflowStatus::InProgress);

  auto prepared = prepareInputContent(ctx, content);
  if (!prepared) return std::unexpected(prepared.error());
  std::string text = answer->Text;
  if (answer->Origin) {
    text = handlers::SessionMessageModelText(answer->Origin.get(), text);
  } else if (answer_was_queued && question.type == entities::NeedUserFeedbackType::kVirirAsk) {
    text = std::string(kQueuedAnswerNote) + text;
  }
  text += prepared->text;
  return Answer{.text = std::move(text), .content = prepared->content};
}

}  // namespace agents
