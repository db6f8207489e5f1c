#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/intent_kinds.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/entities/vocabulary.h"
#include "virir/internal/entities/workflow.h"

// The intents the agent sends and receives on the live channel. Each record with a JSON form
// has the snake-case names of its fields as keys.
namespace entities {

struct StartingWorkflowIntent {
  std::string WorkflowID;
  Ref<WorkflowChannelUser> WorkStation;  // the Mac's channel user
  Ref<WorkflowChannelUser> Virir;        // the agent's channel user
  Ref<entities::ForkOrigin> ForkOrigin;
  Ref<WorkflowSessionMetadata> SessionMetadata;
  bool Resumed = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("workstation", s.WorkStation);
    v("virir", s.Virir);
    v("fork_origin", s.ForkOrigin, json::kOmitEmpty);
    v("session_metadata", s.SessionMetadata, json::kOmitEmpty);
    v("resumed", s.Resumed, json::kOmitEmpty);
  }
};

struct StepCompletedIntent {
  std::string WorkflowID;
  std::string StepID;
  std::string HistoryId;
  bool IsFinal = false;
  std::string NextStepId;

  friend bool operator==(const StepCompletedIntent&, const StepCompletedIntent&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("history_id", s.HistoryId);
    v("is_final", s.IsFinal);
    v("next_step_id", s.NextStepId);
  }
};

struct StepLLMConversationIntent {
  std::string WorkflowID;
  std::string StepID;
  Ref<entities::LLMConversation> LLMConversation;
  std::string OutputItemID;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("llm_conversation", s.LLMConversation);
    v("output_item_id", s.OutputItemID, json::kOmitEmpty);
  }
};

struct StepToolStartIntent {
  std::string WorkflowID;
  std::string StepID;
  std::string ToolName;
  bool ShouldStream = false;
  std::string HistoryId;  // the agent's own; not carried by the schema
  bool Cancelable = false;
  bool Background = false;

  friend bool operator==(const StepToolStartIntent&, const StepToolStartIntent&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("tool_name", s.ToolName);
    v("should_stream", s.ShouldStream);
    v("history_id", s.HistoryId);
    v("cancelable", s.Cancelable, json::kOmitEmpty);
    v("background", s.Background, json::kOmitEmpty);
  }
};

struct StepToolOutputIntent {
  std::string WorkflowID;
  std::string StepID;
  std::string ToolName;
  std::string RawToolOutput;
  std::string ToolOutputType;
  Ref<RenderSource> DisplaySource;
  ToolCallOutcome Outcome = ToolCallOutcome::kUnspecified;
  std::vector<Ref<Artifact>> Artifacts;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("tool_name", s.ToolName);
    v("raw_tool_output", s.RawToolOutput);
    v("tool_output_type", s.ToolOutputType);
    v("display_source", s.DisplaySource, json::kOmitEmpty);
    v("outcome", s.Outcome, json::kOmitEmpty);
    v("artifacts", s.Artifacts, json::kOmitEmpty);
  }
};

struct StepNeedUserFeedbackIntent {
  std::string WorkflowID;
  std::string StepID;
  std::string HistoryId;
  std::vector<ContentKind> AcceptedContentKinds;
  std::vector<Citation> Citations;
  Ref<entities::MultimodalContent> MultimodalContent;
  NeedUserFeedbackType Type = NeedUserFeedbackType::kUnspecified;
  Ref<VoiceRecognitionContextConfig> VoiceRecognitionContext;
  std::string SourceConversationID;
  Ref<RenderSource> DisplaySource;
  bool IsPauseCheckpoint = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("history_id", s.HistoryId);
    v("accepted_content_kinds", s.AcceptedContentKinds, json::kOmitEmpty);
    v("citations", s.Citations, json::kOmitEmpty);
    v("multimodal_content", s.MultimodalContent, json::kOmitEmpty);
    v("type", s.Type);
    v("voice_recognition_context", s.VoiceRecognitionContext, json::kOmitEmpty);
    v("source_conversation_id", s.SourceConversationID, json::kOmitEmpty);
    v("display_source", s.DisplaySource, json::kOmitEmpty);
    v("is_pause_checkpoint", s.IsPauseCheckpoint, json::kOmitEmpty);
  }
};

struct StepUserFeedbackIntent {
  std::string WorkflowID;
  std::string StepID;
  std::string Feedback;  // the user's typed answer
  std::string HistoryId;
  Ref<entities::MultimodalContent> MultimodalContent;
  UserFeedbackType Type = UserFeedbackType::kUnspecified;
  UserInputSource Source = UserInputSource::kUnspecified;
  std::vector<std::string> ToolItemIDs;
  Ref<SessionPeer> Origin;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("feedback", s.Feedback);
    v("history_id", s.HistoryId);
    v("multimodal_content", s.MultimodalContent, json::kOmitEmpty);
    v("type", s.Type);
    v("source", s.Source);
    v("tool_item_ids", s.ToolItemIDs, json::kOmitEmpty);
    v("origin", s.Origin, json::kOmitEmpty);
  }
};

struct WorkflowUserMessageIntent {
  std::string WorkflowID;
  std::string HistoryId;
  std::string CommandID;
  std::string Text;
  Ref<entities::MultimodalContent> MultimodalContent;
  UserInputSource Source = UserInputSource::kUnspecified;
  WorkflowUserMessageDelivery Delivery = WorkflowUserMessageDelivery::kUnspecified;
  Ref<SessionPeer> Origin;  // set when another session's agent sent the message

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("history_id", s.HistoryId);
    v("command_id", s.CommandID);
    v("text", s.Text);
    v("multimodal_content", s.MultimodalContent, json::kOmitEmpty);
    v("source", s.Source);
    v("delivery", s.Delivery);
    v("origin", s.Origin, json::kOmitEmpty);
  }
};

struct WorkflowUserMessageCancelIntent {
  std::string WorkflowID;
  std::string HistoryId;
  std::string CommandID;
  std::string MessageCommandID;  // the queued message to withdraw

  friend bool operator==(const WorkflowUserMessageCancelIntent&,
                         const WorkflowUserMessageCancelIntent&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("history_id", s.HistoryId);
    v("command_id", s.CommandID);
    v("message_command_id", s.MessageCommandID);
  }
};

// A message waiting for delivery.
struct WorkflowQueuedUserMessage {
  std::string CommandID;
  std::string Text;
  UserInputSource Source = UserInputSource::kUnspecified;
  WorkflowUserMessageDelivery Delivery = WorkflowUserMessageDelivery::kUnspecified;
  std::uint32_t AttachmentCount = 0;
  Time QueuedAt;
  Ref<SessionPeer> Origin;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("command_id", s.CommandID);
    v("text", s.Text);
    v("source", s.Source);
    v("delivery", s.Delivery);
    v("attachment_count", s.AttachmentCount);
    v("queued_at", s.QueuedAt);
    v("origin", s.Origin, json::kOmitEmpty);
  }
};

struct SessionErrorIntent {
  std::string WorkflowID;
  std::string HistoryId;
  std::string ErrorMessage;
  std::string StepID;

  friend bool operator==(const SessionErrorIntent&, const SessionErrorIntent&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("history_id", s.HistoryId);
    v("error_message", s.ErrorMessage);
    v("step_id", s.StepID);
  }
};

struct CompactionRequestIntent {
  std::string WorkflowID;
  std::string StepID;
  std::string HistoryID;
  std::string RequestID;
  std::string CustomInstructions;

  friend bool operator==(const CompactionRequestIntent&, const CompactionRequestIntent&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("history_id", s.HistoryID);
    v("request_id", s.RequestID);
    v("custom_instructions", s.CustomInstructions);
  }
};

struct CompactionStartIntent {
  std::string WorkflowID;
  std::string StepID;
  std::string HistoryID;
  std::string CompactionID;
  std::string RequestID;
  CompactionReason Reason = CompactionReason::kUnspecified;
  std::string CustomInstructions;
  std::uint64_t TokensBefore = 0;
  Time StartedAt;
  std::string FirstRetainedHistoryItemID;
  std::vector<std::string> RetainedHistoryItemIDs;
  std::vector<std::string> RetainedConversationIDs;

  friend bool operator==(const CompactionStartIntent&, const CompactionStartIntent&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("history_id", s.HistoryID);
    v("compaction_id", s.CompactionID);
    v("request_id", s.RequestID);
    v("reason", s.Reason);
    v("custom_instructions", s.CustomInstructions);
    v("tokens_before", s.TokensBefore);
    v("started_at", s.StartedAt);
    v("first_retained_history_item_id", s.FirstRetainedHistoryItemID);
    v("retained_history_item_ids", s.RetainedHistoryItemIDs);
    v("retained_conversation_ids", s.RetainedConversationIDs);
  }
};

struct CompactionCompletedIntent {
  std::string WorkflowID;
  std::string StepID;
  std::string HistoryID;
  std::string CompactionID;
  std::string RequestID;
  CompactionReason Reason = CompactionReason::kUnspecified;
  CompactionStatus Status = CompactionStatus::kUnspecified;
  std::string Summary;
  std::uint64_t TokensBefore = 0;
  std::uint64_t EstimatedTokensAfter = 0;
  std::string ErrorMessage;
  std::string FirstRetainedHistoryItemID;
  std::vector<std::string> RetainedHistoryItemIDs;
  std::vector<std::string> RetainedConversationIDs;
  Ref<LLMCost> SummaryCost;
  Ref<LLMModel> SummaryModel;
  Time CompletedAt;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("history_id", s.HistoryID);
    v("compaction_id", s.CompactionID);
    v("request_id", s.RequestID);
    v("reason", s.Reason);
    v("status", s.Status);
    v("summary", s.Summary);
    v("tokens_before", s.TokensBefore);
    v("estimated_tokens_after", s.EstimatedTokensAfter);
    v("error_message", s.ErrorMessage);
    v("first_retained_history_item_id", s.FirstRetainedHistoryItemID);
    v("retained_history_item_ids", s.RetainedHistoryItemIDs);
    v("retained_conversation_ids", s.RetainedConversationIDs);
    v("summary_cost", s.SummaryCost, json::kOmitEmpty);
    v("summary_model", s.SummaryModel, json::kOmitEmpty);
    v("completed_at", s.CompletedAt);
  }
};

struct SessionModelOverrideIntent {
  std::string WorkflowID;
  std::string HistoryID;
  std::string CommandID;
  std::string OutputItemID;
  Ref<LLMModel> Model;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("history_id", s.HistoryID);
    v("command_id", s.CommandID);
    v("output_item_id", s.OutputItemID);
    v("model", s.Model, json::kOmitEmpty);
  }
};

struct LLMConversationControlIntent {
  std::string WorkflowID;
  std::string StepID;
  std::string HistoryID;
  std::string ConversationID;
  std::string CommandID;
  LLMConversationControlAction Action = LLMConversationControlAction::kUnspecified;

  friend bool operator==(const LLMConversationControlIntent&,
                         const LLMConversationControlIntent&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("workflow_id", s.WorkflowID);
    v("step_id", s.StepID);
    v("history_id", s.HistoryID);
    v("conversation_id", s.ConversationID);
    v("command_id", s.CommandID);
    v("action", s.Action);
  }
};

struct ToolControlIntent {
  std::string WorkflowID;
  std::string StepID;
  std::string HistoryID;
  std::string HistoryItemID;  // the tool-call item
  std::string CommandID;
  ToolControlAction Action = ToolControlAction::kUnspecified;

  friend bool operator==(const ToolControlIntent&, const ToolControlIntent&) = default;
};

// Actions on the user's devices.
struct OpenDocumentDetailAction {
  std::string DocumentID;
};
struct OpenWorkflowDetailAction {
  std::string WorkflowID;
};
struct UpsertWorkstationRepoPathAction {
  std::string RepoKey;
  std::string RootPath;
};
struct RemoveWorkstationRepoPathAction {
  std::string RepoKey;
};
struct SetWorkstationDeviceNameAction {
  std::string DeviceName;
};
struct SetWorkstationUseAction {
  WorkstationUse Use = WorkstationUse::kUnspecified;
};
struct OpenInboxAction {
  std::string ThreadID;
};
struct OpenScreenAction {
  std::int32_t Screen = 0;  // numbered as pubsub.v1.AppScreen
};

// A request to one device, with at most one action.
struct ClientActionIntent {
  std::string TargetChannelUserID;
  Ref<OpenDocumentDetailAction> OpenDocumentDetail;
  Ref<OpenWorkflowDetailAction> OpenWorkflowDetail;
  Ref<UpsertWorkstationRepoPathAction> UpsertWorkstationRepoPath;
  Ref<RemoveWorkstationRepoPathAction> RemoveWorkstationRepoPath;
  Ref<SetWorkstationDeviceNameAction> SetWorkstationDeviceName;
  Ref<SetWorkstationUseAction> SetWorkstationUse;
  Ref<OpenInboxAction> OpenInbox;
  Ref<OpenScreenAction> OpenScreen;
};

// A model override in force.
struct SessionModelOverride {
  std::string OutputItemID;
  Ref<LLMModel> Model;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("output_item_id", s.OutputItemID);
    v("model", s.Model);
  }
};

struct CompactionAvailability {
  bool Configured = false;
  bool CanCompact = false;
  CompactionUnavailableReason UnavailableReason = CompactionUnavailableReason::kUnspecified;

  friend bool operator==(const CompactionAvailability&, const CompactionAvailability&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("configured", s.Configured);
    v("can_compact", s.CanCompact);
    v("unavailable_reason", s.UnavailableReason);
  }
};

}  // namespace entities
