#include "virir/internal/entities/serializers/pubsub.h"

#include <fmt/format.h>

#include <type_traits>

#include "base/go_format.h"
#include "virir/internal/entities/serializers/artifacts.h"
#include "virir/internal/entities/serializers/content.h"

namespace serializers {
namespace {

using google::protobuf::Timestamp;

entities::Time TimeOr(bool has, const Timestamp& time, entities::Time absent) {
  return has ? entities::Time::FromTimestamp(time) : absent;
}

Ref<entities::WorkflowChannelUser> StartingUserFromProto(
    const pubsub::v1::WorkflowChannelUser* user) {
  if (user == nullptr) return nullptr;
  auto entity = std::make_shared<entities::WorkflowChannelUser>();
  entity->ID = user->id();
  entity->Name = user->name();
  entity->DeviceType = static_cast<entities::DeviceType>(user->device_type());
  entity->Status = static_cast<entities::ChannelUserStatus>(user->status());
  entity->LastSeen = TimeOr(user->has_last_seen(), user->last_seen(), entities::Time::FromUnix(0));
  entity->HistoryID = user->history_id();
  return entity;
}

Ref<entities::ForkOrigin> ForkOriginFromProto(const common::v1::ForkOrigin* origin) {
  if (origin == nullptr) return nullptr;
  auto entity = std::make_shared<entities::ForkOrigin>();
  entity->SourceHistoryID = origin->source_history_id();
  entity->CheckpointSessionHistoryItemID = origin->checkpoint_session_history_item_id();
  entity->SourceConversationID = origin->source_conversation_id();
  entity->SourceWorkflowTitle = origin->source_workflow_title();
  return entity;
}

std::optional<pubsub::v1::StepToolStartIntent> ToolStartToProto(
    const entities::StepToolStartIntent* intent) {
  if (intent == nullptr) return std::nullopt;
  pubsub::v1::StepToolStartIntent message;
  message.set_workflow_id(intent->WorkflowID);
  message.set_step_id(intent->StepID);
  message.set_tool_name(intent->ToolName);
  message.set_should_stream(intent->ShouldStream);
  message.set_cancelable(intent->Cancelable);
  message.set_background(intent->Background);
  return message;
}

Ref<entities::StepToolStartIntent> ToolStartFromProto(
    const pubsub::v1::StepToolStartIntent* intent) {
  if (intent == nullptr) return nullptr;
  auto entity = std::make_shared<entities::StepToolStartIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->StepID = intent->step_id();
  entity->ToolName = intent->tool_name();
  entity->ShouldStream = intent->should_stream();
  entity->Cancelable = intent->cancelable();
  entity->Background = intent->background();
  return entity;
}

std::optional<pubsub::v1::StepCompletedIntent> StepCompletedToProto(
    const entities::StepCompletedIntent* intent) {
  if (intent == nullptr) return std::nullopt;
  pubsub::v1::StepCompletedIntent message;
  message.set_workflow_id(intent->WorkflowID);
  message.set_step_id(intent->StepID);
  message.set_history_id(intent->HistoryId);
  message.set_is_final(intent->IsFinal);
  message.set_next_step_id(intent->NextStepId);
  return message;
}

Ref<entities::StepCompletedIntent> StepCompletedFromProto(
    const pubsub::v1::StepCompletedIntent* intent) {
  if (intent == nullptr) return nullptr;
  auto entity = std::make_shared<entities::StepCompletedIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->StepID = intent->step_id();
  entity->HistoryId = intent->history_id();
  entity->IsFinal = intent->is_final();
  entity->NextStepId = intent->next_step_id();
  return entity;
}

std::optional<pubsub::v1::SessionErrorIntent> SessionErrorToProto(
    const entities::SessionErrorIntent* intent) {
  if (intent == nullptr) return std::nullopt;
  pubsub::v1::SessionErrorIntent message;
  message.set_workflow_id(intent->WorkflowID);
  message.set_history_id(intent->HistoryId);
  message.set_error_message(intent->ErrorMessage);
  message.set_step_id(intent->StepID);
  return message;
}

Ref<entities::SessionErrorIntent> SessionErrorFromProto(
    const pubsub::v1::SessionErrorIntent* intent) {
  if (intent == nullptr) return nullptr;
  auto entity = std::make_shared<entities::SessionErrorIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->HistoryId = intent->history_id();
  entity->ErrorMessage = intent->error_message();
  entity->StepID = intent->step_id();
  return entity;
}

std::optional<pubsub::v1::CompactionStartIntent> CompactionStartToProto(
    const entities::CompactionStartIntent* intent) {
  if (intent == nullptr) return std::nullopt;
  pubsub::v1::CompactionStartIntent message;
  message.set_workflow_id(intent->WorkflowID);
  message.set_step_id(intent->StepID);
  message.set_history_id(intent->HistoryID);
  message.set_compaction_id(intent->CompactionID);
  message.set_request_id(intent->RequestID);
  message.set_reason(static_cast<pubsub::v1::CompactionReason>(intent->Reason));
  message.set_custom_instructions(intent->CustomInstructions);
  message.set_tokens_before(intent->TokensBefore);
  *message.mutable_started_at() = intent->StartedAt.ToTimestamp();
  message.set_first_retained_history_item_id(intent->FirstRetainedHistoryItemID);
  for (const std::string& id : intent->RetainedHistoryItemIDs) {
    message.add_retained_history_item_ids(id);
  }
  for (const std::string& id : intent->RetainedConversationIDs) {
    message.add_retained_conversation_ids(id);
  }
  return message;
}

Ref<entities::CompactionStartIntent> CompactionStartFromProto(
    const pubsub::v1::CompactionStartIntent* intent) {
  if (intent == nullptr) return nullptr;
  auto entity = std::make_shared<entities::CompactionStartIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->StepID = intent->step_id();
  entity->HistoryID = intent->history_id();
  entity->CompactionID = intent->compaction_id();
  entity->RequestID = intent->request_id();
  entity->Reason = static_cast<entities::CompactionReason>(intent->reason());
  entity->CustomInstructions = intent->custom_instructions();
  entity->TokensBefore = intent->tokens_before();
  entity->StartedAt = TimeOr(intent->has_started_at(), intent->started_at(), entities::Time());
  entity->FirstRetainedHistoryItemID = intent->first_retained_history_item_id();
  entity->RetainedHistoryItemIDs.assign(intent->retained_history_item_ids().begin(),
                                        intent->retained_history_item_ids().end());
  entity->RetainedConversationIDs.assign(intent->retained_conversation_ids().begin(),
                                         intent->retained_conversation_ids().end());
  return entity;
}

std::optional<pubsub::v1::SessionHistoryItemToolCallMetadata> ToolCallMetadataToProto(
    const entities::SessionHistoryItemToolCallMetadata* metadata) {
  if (metadata == nullptr) return std::nullopt;
  pubsub::v1::SessionHistoryItemToolCallMetadata message;
  message.set_display_name(metadata->DisplayName);
  for (const std::string& arg : metadata->Args) message.add_args(arg);
  return message;
}

}  // namespace

// Free conversions.

std::optional<pubsub::v1::WorkflowChannelUser> ChannelUserToProto(
    const entities::WorkflowChannelUser* user) {
  if (user == nullptr) return std::nullopt;
  pubsub::v1::WorkflowChannelUser message;
  message.set_id(user->ID);
  message.set_name(user->Name);
  message.set_device_type(static_cast<pubsub::v1::DeviceType>(user->DeviceType));
  message.set_status(static_cast<pubsub::v1::ChannelUserStatus>(user->Status));
  *message.mutable_last_seen() = user->LastSeen.ToTimestamp();
  message.set_history_id(user->HistoryID);
  return message;
}

std::optional<common::v1::ForkOrigin> ForkOriginToProto(const entities::ForkOrigin* origin) {
  if (origin == nullptr) return std::nullopt;
  common::v1::ForkOrigin message;
  message.set_source_history_id(origin->SourceHistoryID);
  message.set_checkpoint_session_history_item_id(origin->CheckpointSessionHistoryItemID);
  message.set_source_conversation_id(origin->SourceConversationID);
  message.set_source_workflow_title(origin->SourceWorkflowTitle);
  return message;
}

entities::WorkflowChannelUser ChannelUserFromProto(const pubsub::v1::WorkflowChannelUser* user,
                                                   const entities::Clock& now) {
  entities::WorkflowChannelUser entity;
  if (user == nullptr) {
    entity.LastSeen = now();
    return entity;
  }
  entity.ID = user->id();
  entity.Name = user->name();
  entity.DeviceType = static_cast<entities::DeviceType>(user->device_type());
  entity.Status = static_cast<entities::ChannelUserStatus>(user->status());
  entity.LastSeen =
      user->has_last_seen() ? entities::Time::FromTimestamp(user->last_seen()) : now();
  if (user->has_viewing_session()) entity.ViewingHistoryID = user->viewing_session().history_id();
  for (const int capability : user->capabilities()) {
    if (capability == pubsub::v1::CHANNEL_CAPABILITY_WORKFLOW_SESSION_SUMMARY) {
      entity.SessionSummaries = true;
    }
    if (capability == pubsub::v1::CHANNEL_CAPABILITY_SESSION_SUBJECT) entity.SessionSubject = true;
    if (capability == pubsub::v1::CHANNEL_CAPABILITY_LEAN_CODING_SUMMARY) {
      entity.LeanCodingSummary = true;
    }
  }
  return entity;
}

std::optional<common::v1::WorkflowSessionMetadata> WorkflowSessionMetadataToProto(
    const entities::WorkflowSessionMetadata* metadata) {
  if (metadata == nullptr) return std::nullopt;
  common::v1::WorkflowSessionMetadata message;
  message.set_voice_streaming_enabled(metadata->VoiceStreamingEnabled);
  message.set_find_projects(metadata->FindProjects);
  if (const entities::RoutineRunRef* run = metadata->RoutineRun.get()) {
    common::v1::RoutineRunRef* out = message.mutable_routine_run();
    out->set_routine_id(run->RoutineID);
    out->set_run_id(run->RunID);
    out->set_routine_title(run->RoutineTitle);
    if (!run->ScheduledAt.IsZero()) *out->mutable_scheduled_at() = run->ScheduledAt.ToTimestamp();
  }
  return message;
}

Ref<entities::WorkflowSessionMetadata> WorkflowSessionMetadataFromProto(
    const common::v1::WorkflowSessionMetadata* metadata) {
  if (metadata == nullptr) return nullptr;
  auto entity = std::make_shared<entities::WorkflowSessionMetadata>();
  entity->VoiceStreamingEnabled = metadata->voice_streaming_enabled();
  entity->FindProjects = metadata->find_projects();
  if (metadata->has_routine_run()) {
    const common::v1::RoutineRunRef& run = metadata->routine_run();
    entity->RoutineRun = std::make_shared<entities::RoutineRunRef>();
    entity->RoutineRun->RoutineID = run.routine_id();
    entity->RoutineRun->RunID = run.run_id();
    entity->RoutineRun->RoutineTitle = run.routine_title();
    entity->RoutineRun->ScheduledAt =
        TimeOr(run.has_scheduled_at(), run.scheduled_at(), entities::Time());
  }
  return entity;
}

std::vector<pubsub::v1::WorkflowQueuedUserMessage> WorkflowQueuedUserMessagesToProto(
    const std::vector<entities::WorkflowQueuedUserMessage>& messages) {
  std::vector<pubsub::v1::WorkflowQueuedUserMessage> out;
  out.reserve(messages.size());
  for (const entities::WorkflowQueuedUserMessage& message : messages) {
    pubsub::v1::WorkflowQueuedUserMessage& added = out.emplace_back();
    added.set_command_id(message.CommandID);
    added.set_text(message.Text);
    added.set_source(static_cast<pubsub::v1::UserInputSource>(message.Source));
    added.set_delivery(static_cast<pubsub::v1::WorkflowUserMessageDelivery>(message.Delivery));
    added.set_attachment_count(message.AttachmentCount);
    *added.mutable_queued_at() = message.QueuedAt.ToTimestamp();
    if (auto origin = SessionPeerToProto(message.Origin.get())) {
      *added.mutable_origin() = *std::move(origin);
    }
  }
  return out;
}

// Intents.

std::optional<pubsub::v1::WorkflowUserMessageIntent>
PubSubSerializer::WorkflowUserMessageIntentToProto(
    const entities::WorkflowUserMessageIntent* intent) const {
  if (intent == nullptr) return std::nullopt;
  pubsub::v1::WorkflowUserMessageIntent message;
  message.set_workflow_id(intent->WorkflowID);
  message.set_history_id(intent->HistoryId);
  message.set_command_id(intent->CommandID);
  message.set_text(intent->Text);
  if (auto content = MultimodalContentToProto(intent->MultimodalContent.get())) {
    *message.mutable_multimodal_content() = *std::move(content);
  }
  message.set_source(static_cast<pubsub::v1::UserInputSource>(intent->Source));
  message.set_delivery(static_cast<pubsub::v1::WorkflowUserMessageDelivery>(intent->Delivery));
  if (auto origin = SessionPeerToProto(intent->Origin.get())) {
    *message.mutable_origin() = *std::move(origin);
  }
  return message;
}

Ref<entities::WorkflowUserMessageIntent> PubSubSerializer::WorkflowUserMessageIntentFromProto(
    const pubsub::v1::WorkflowUserMessageIntent* intent) const {
  if (intent == nullptr) return nullptr;
  auto entity = std::make_shared<entities::WorkflowUserMessageIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->HistoryId = intent->history_id();
  entity->CommandID = intent->command_id();
  entity->Text = intent->text();
  entity->MultimodalContent = MultimodalContentFromProto(
      Present(intent->has_multimodal_content(), intent->multimodal_content()));
  entity->Source = static_cast<entities::UserInputSource>(intent->source());
  entity->Delivery = static_cast<entities::WorkflowUserMessageDelivery>(intent->delivery());
  entity->Origin = SessionPeerFromProto(Present(intent->has_origin(), intent->origin()));
  return entity;
}

std::optional<pubsub::v1::StartingWorkflowIntent> PubSubSerializer::StartingWorkflowIntentToProto(
    const entities::StartingWorkflowIntent* intent) const {
  if (intent == nullptr) return std::nullopt;
  pubsub::v1::StartingWorkflowIntent message;
  message.set_workflow_id(intent->WorkflowID);
  if (auto virir = ChannelUserToProto(intent->Virir.get())) {
    *message.mutable_virir() = *std::move(virir);
  }
  if (auto workstation = ChannelUserToProto(intent->WorkStation.get())) {
    *message.mutable_workstation() = *std::move(workstation);
  }
  if (auto origin = ForkOriginToProto(intent->ForkOrigin.get())) {
    *message.mutable_fork_origin() = *std::move(origin);
  }
  if (auto metadata = WorkflowSessionMetadataToProto(intent->SessionMetadata.get())) {
    *message.mutable_session_metadata() = *std::move(metadata);
  }
  message.set_resumed(intent->Resumed);
  return message;
}

Ref<entities::StartingWorkflowIntent> PubSubSerializer::StartingWorkflowIntentFromProto(
    const pubsub::v1::StartingWorkflowIntent* intent) const {
  if (intent == nullptr) return nullptr;
  auto entity = std::make_shared<entities::StartingWorkflowIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->Virir = StartingUserFromProto(Present(intent->has_virir(), intent->virir()));
  entity->WorkStation =
      StartingUserFromProto(Present(intent->has_workstation(), intent->workstation()));
  entity->ForkOrigin =
      ForkOriginFromProto(Present(intent->has_fork_origin(), intent->fork_origin()));
  entity->SessionMetadata = WorkflowSessionMetadataFromProto(
      Present(intent->has_session_metadata(), intent->session_metadata()));
  entity->Resumed = intent->resumed();
  return entity;
}

std::optional<pubsub::v1::StepToolOutputIntent> PubSubSerializer::StepToolOutputIntentToProto(
    const entities::StepToolOutputIntent* intent) const {
  if (intent == nullptr) return std::nullopt;
  pubsub::v1::StepToolOutputIntent message;
  message.set_workflow_id(intent->WorkflowID);
  message.set_step_id(intent->StepID);
  message.set_tool_name(intent->ToolName);
  message.set_raw_tool_output(intent->RawToolOutput);
  message.set_tool_output_type(intent->ToolOutputType);
  if (auto display = RenderSourceToProto(intent->DisplaySource.get())) {
    *message.mutable_display_source() = *std::move(display);
  }
  message.set_outcome(static_cast<pubsub::v1::ToolCallOutcome>(intent->Outcome));
  for (common::v1::Artifact& artifact : ArtifactsToProto(intent->Artifacts)) {
    *message.add_artifacts() = std::move(artifact);
  }
  return message;
}

Ref<entities::StepToolOutputIntent> PubSubSerializer::StepToolOutputIntentFromProto(
    const pubsub::v1::StepToolOutputIntent* intent) const {
  if (intent == nullptr) return nullptr;
  auto entity = std::make_shared<entities::StepToolOutputIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->StepID = intent->step_id();
  entity->ToolName = intent->tool_name();
  entity->RawToolOutput = intent->raw_tool_output();
  entity->ToolOutputType = intent->tool_output_type();
  entity->DisplaySource =
      RenderSourceFromProto(Present(intent->has_display_source(), intent->display_source()));
  entity->Outcome = static_cast<entities::ToolCallOutcome>(intent->outcome());
  entity->Artifacts = ArtifactsFromProto(intent->artifacts());
  return entity;
}

std::optional<pubsub::v1::StepNeedUserFeedbackIntent>
PubSubSerializer::StepNeedUserFeedbackIntentToProto(
    const entities::StepNeedUserFeedbackIntent* intent) const {
  if (intent == nullptr) return std::nullopt;
  pubsub::v1::StepNeedUserFeedbackIntent message;
  message.set_workflow_id(intent->WorkflowID);
  message.set_step_id(intent->StepID);
  message.set_history_id(intent->HistoryId);
  for (const common::v1::ContentKind kind : ContentKindsToProto(intent->AcceptedContentKinds)) {
    message.add_accepted_content_kinds(kind);
  }
  for (const entities::Citation& citation : intent->Citations) {
    llm::v1::Citation* added = message.add_citations();
    added->set_url(citation.URL);
    added->set_title(citation.Title);
    added->set_start_index(citation.StartIndex);
    added->set_end_index(citation.EndIndex);
  }
  if (auto content = MultimodalContentToProto(intent->MultimodalContent.get())) {
    *message.mutable_multimodal_content() = *std::move(content);
  }
  message.set_type(static_cast<pubsub::v1::NeedUserFeedbackType>(intent->Type));
  if (const entities::VoiceRecognitionContextConfig* context =
          intent->VoiceRecognitionContext.get()) {
    common::v1::VoiceRecognitionContextConfig* out = message.mutable_voice_recognition_context();
    for (const std::string& key : context->ContextualStringSetKeys) {
      out->add_contextual_string_set_keys(key);
    }
  }
  message.set_source_conversation_id(intent->SourceConversationID);
  if (auto display = RenderSourceToProto(intent->DisplaySource.get())) {
    *message.mutable_display_source() = *std::move(display);
  }
  message.set_is_pause_checkpoint(intent->IsPauseCheckpoint);
  return message;
}

Ref<entities::StepNeedUserFeedbackIntent> PubSubSerializer::StepNeedUserFeedbackIntentFromProto(
    const pubsub::v1::StepNeedUserFeedbackIntent* intent) const {
  if (intent == nullptr) return nullptr;
  auto entity = std::make_shared<entities::StepNeedUserFeedbackIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->StepID = intent->step_id();
  entity->HistoryId = intent->history_id();
  entity->AcceptedContentKinds = ContentKindsFromProto(intent->accepted_content_kinds());
  for (const llm::v1::Citation& citation : intent->citations()) {
    entity->Citations.push_back(entities::Citation{citation.url(), citation.title(),
                                                   citation.start_index(), citation.end_index()});
  }
  entity->MultimodalContent = MultimodalContentFromProto(
      Present(intent->has_multimodal_content(), intent->multimodal_content()));
  entity->Type = static_cast<entities::NeedUserFeedbackType>(intent->type());
  if (intent->has_voice_recognition_context()) {
    const auto& keys = intent->voice_recognition_context().contextual_string_set_keys();
    entity->VoiceRecognitionContext = std::make_shared<entities::VoiceRecognitionContextConfig>();
    entity->VoiceRecognitionContext->ContextualStringSetKeys.assign(keys.begin(), keys.end());
  }
  entity->SourceConversationID = intent->source_conversation_id();
  entity->DisplaySource =
      RenderSourceFromProto(Present(intent->has_display_source(), intent->display_source()));
  entity->IsPauseCheckpoint = intent->is_pause_checkpoint();
  return entity;
}

std::optional<pubsub::v1::StepUserFeedbackIntent> PubSubSerializer::StepUserFeedbackIntentToProto(
    const entities::StepUserFeedbackIntent* intent) const {
  if (intent == nullptr) return std::nullopt;
  pubsub::v1::StepUserFeedbackIntent message;
  message.set_workflow_id(intent->WorkflowID);
  message.set_step_id(intent->StepID);
  message.set_feedback(intent->Feedback);
  message.set_history_id(intent->HistoryId);
  if (auto content = MultimodalContentToProto(intent->MultimodalContent.get())) {
    *message.mutable_multimodal_content() = *std::move(content);
  }
  message.set_type(static_cast<pubsub::v1::UserFeedbackType>(intent->Type));
  message.set_source(static_cast<pubsub::v1::UserInputSource>(intent->Source));
  for (const std::string& id : intent->ToolItemIDs) message.add_tool_item_ids(id);
  if (auto origin = SessionPeerToProto(intent->Origin.get())) {
    *message.mutable_origin() = *std::move(origin);
  }
  return message;
}

Ref<entities::StepUserFeedbackIntent> PubSubSerializer::StepUserFeedbackIntentFromProto(
    const pubsub::v1::StepUserFeedbackIntent* intent) const {
  if (intent == nullptr) return nullptr;
  auto entity = std::make_shared<entities::StepUserFeedbackIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->StepID = intent->step_id();
  entity->Feedback = intent->feedback();
  entity->HistoryId = intent->history_id();
  entity->MultimodalContent = MultimodalContentFromProto(
      Present(intent->has_multimodal_content(), intent->multimodal_content()));
  entity->Type = static_cast<entities::UserFeedbackType>(intent->type());
  entity->Source = static_cast<entities::UserInputSource>(intent->source());
  entity->ToolItemIDs.assign(intent->tool_item_ids().begin(), intent->tool_item_ids().end());
  entity->Origin = SessionPeerFromProto(Present(intent->has_origin(), intent->origin()));
  return entity;
}

base::Result<std::optional<pubsub::v1::StepLLMConversationIntent>>
PubSubSerializer::StepLLMConversationIntentToProto(
    const entities::StepLLMConversationIntent* intent) const {
  if (intent == nullptr) return std::optional<pubsub::v1::StepLLMConversationIntent>();
  auto conversation = llm_serializer_.LLMConversationToProto(intent->LLMConversation.get());
  if (!conversation) return base::Wrap(conversation, "failed to convert llm conversation");
  pubsub::v1::StepLLMConversationIntent message;
  message.set_workflow_id(intent->WorkflowID);
  message.set_step_id(intent->StepID);
  if (*conversation) *message.mutable_llm_conversation() = **std::move(conversation);
  message.set_output_item_id(intent->OutputItemID);
  return message;
}

base::Result<Ref<entities::StepLLMConversationIntent>>
PubSubSerializer::StepLLMConversationIntentFromProto(
    const pubsub::v1::StepLLMConversationIntent* intent) const {
  if (intent == nullptr) return Ref<entities::StepLLMConversationIntent>();
  auto conversation = llm_serializer_.LLMConversationFromProto(
      Present(intent->has_llm_conversation(), intent->llm_conversation()));
  if (!conversation) return base::Wrap(conversation, "failed to convert llm conversation");
  auto entity = std::make_shared<entities::StepLLMConversationIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->StepID = intent->step_id();
  entity->LLMConversation = *std::move(conversation);
  entity->OutputItemID = intent->output_item_id();
  return entity;
}

base::Result<Ref<entities::SessionModelOverrideIntent>>
PubSubSerializer::SessionModelOverrideIntentFromProto(
    const pubsub::v1::SessionModelOverrideIntent* intent) const {
  if (intent == nullptr) return Ref<entities::SessionModelOverrideIntent>();
  auto entity = std::make_shared<entities::SessionModelOverrideIntent>();
  entity->WorkflowID = intent->workflow_id();
  entity->HistoryID = intent->history_id();
  entity->CommandID = intent->command_id();
  entity->OutputItemID = intent->output_item_id();
  if (intent->has_model()) {
    auto model = llm_serializer_.LLMModelFromProto(&intent->model());
    if (!model) return base::Wrap(model, "failed to convert session model override");
    entity->Model = *std::move(model);
  }
  return entity;
}

base::Result<std::vector<pubsub::v1::SessionModelOverride>>
PubSubSerializer::SessionModelOverridesToProto(
    const std::vector<entities::SessionModelOverride>& overrides) const {
  std::vector<pubsub::v1::SessionModelOverride> messages;
  messages.reserve(overrides.size());
  for (const entities::SessionModelOverride& entry : overrides) {
    auto model = llm_serializer_.LLMModelToProto(entry.Model.get());
    if (!model) return base::Wrap(model, "failed to convert session model override");
    pubsub::v1::SessionModelOverride& message = messages.emplace_back();
    message.set_output_item_id(entry.OutputItemID);
    if (*model) *message.mutable_model() = **std::move(model);
  }
  return messages;
}

// History item details.

base::Result<std::optional<pubsub::v1::SessionHistoryItemCompaction>>
PubSubSerializer::SessionHistoryItemCompactionToProto(
    const entities::SessionHistoryItemCompaction* item) const {
  if (item == nullptr) return std::optional<pubsub::v1::SessionHistoryItemCompaction>();
  pubsub::v1::SessionHistoryItemCompaction message;
  if (auto start = CompactionStartToProto(item->StartIntent.get())) {
    *message.mutable_start_intent() = *std::move(start);
  }
  if (const entities::CompactionCompletedIntent* completed = item->CompletedIntent.get()) {
    auto model = llm_serializer_.LLMModelToProto(completed->SummaryModel.get());
    if (!model) return std::unexpected(model.error());
    pubsub::v1::CompactionCompletedIntent* out = message.mutable_completed_intent();
    out->set_workflow_id(completed->WorkflowID);
    out->set_step_id(completed->StepID);
    out->set_history_id(completed->HistoryID);
    out->set_compaction_id(completed->CompactionID);
    out->set_request_id(completed->RequestID);
    out->set_reason(static_cast<pubsub::v1::CompactionReason>(completed->Reason));
    out->set_status(static_cast<pubsub::v1::CompactionStatus>(completed->Status));
    out->set_summary(completed->Summary);
    out->set_tokens_before(completed->TokensBefore);
    out->set_estimated_tokens_after(completed->EstimatedTokensAfter);
    out->set_error_message(completed->ErrorMessage);
    out->set_first_retained_history_item_id(completed->FirstRetainedHistoryItemID);
    for (const std::string& id : completed->RetainedHistoryItemIDs) {
      out->add_retained_history_item_ids(id);
    }
    for (const std::string& id : completed->RetainedConversationIDs) {
      out->add_retained_conversation_ids(id);
    }
    if (auto cost = llm_serializer_.LLMCostToProto(completed->SummaryCost.get())) {
      *out->mutable_summary_cost() = *std::move(cost);
    }
    if (*model) *out->mutable_summary_model() = **std::move(model);
    *out->mutable_completed_at() = completed->CompletedAt.ToTimestamp();
  }
  message.set_history_id(item->HistoryID);
  return message;
}

base::Result<Ref<entities::SessionHistoryItemCompaction>>
PubSubSerializer::SessionHistoryItemCompactionFromProto(
    const pubsub::v1::SessionHistoryItemCompaction* item) const {
  if (item == nullptr) return Ref<entities::SessionHistoryItemCompaction>();
  auto entity = std::make_shared<entities::SessionHistoryItemCompaction>();
  entity->StartIntent =
      CompactionStartFromProto(Present(item->has_start_intent(), item->start_intent()));
  if (item->has_completed_intent()) {
    const pubsub::v1::CompactionCompletedIntent& completed = item->completed_intent();
    auto model = llm_serializer_.LLMModelFromProto(
        Present(completed.has_summary_model(), completed.summary_model()));
    if (!model) return std::unexpected(model.error());
    auto out = std::make_shared<entities::CompactionCompletedIntent>();
    out->WorkflowID = completed.workflow_id();
    out->StepID = completed.step_id();
    out->HistoryID = completed.history_id();
    out->CompactionID = completed.compaction_id();
    out->RequestID = completed.request_id();
    out->Reason = static_cast<entities::CompactionReason>(completed.reason());
    out->Status = static_cast<entities::CompactionStatus>(completed.status());
    out->Summary = completed.summary();
    out->TokensBefore = completed.tokens_before();
    out->EstimatedTokensAfter = completed.estimated_tokens_after();
    out->ErrorMessage = completed.error_message();
    out->FirstRetainedHistoryItemID = completed.first_retained_history_item_id();
    out->RetainedHistoryItemIDs.assign(completed.retained_history_item_ids().begin(),
                                       completed.retained_history_item_ids().end());
    out->RetainedConversationIDs.assign(completed.retained_conversation_ids().begin(),
                                        completed.retained_conversation_ids().end());
    out->SummaryCost = llm_serializer_.LLMCostFromProto(
        Present(completed.has_summary_cost(), completed.summary_cost()));
    out->SummaryModel = *std::move(model);
    out->CompletedAt =
        TimeOr(completed.has_completed_at(), completed.completed_at(), entities::Time());
    entity->CompletedIntent = std::move(out);
  }
  entity->HistoryID = item->history_id();
  return entity;
}

base::Result<std::optional<pubsub::v1::SessionHistoryItemLLMConversation>>
PubSubSerializer::SessionHistoryItemLLMConversationToProto(
    const entities::SessionHistoryItemLLMConversation* item) const {
  if (item == nullptr) return std::optional<pubsub::v1::SessionHistoryItemLLMConversation>();
  auto intent = StepLLMConversationIntentToProto(item->LLMConversationIntent.get());
  if (!intent) return std::unexpected(intent.error());
  pubsub::v1::SessionHistoryItemLLMConversation message;
  if (*intent) *message.mutable_llm_conversation_intent() = **std::move(intent);
  message.set_history_id(item->HistoryId);
  return message;
}

base::Result<Ref<entities::SessionHistoryItemLLMConversation>>
PubSubSerializer::SessionHistoryItemLLMConversationFromProto(
    const pubsub::v1::SessionHistoryItemLLMConversation* item) const {
  if (item == nullptr) return Ref<entities::SessionHistoryItemLLMConversation>();
  auto intent = StepLLMConversationIntentFromProto(
      Present(item->has_llm_conversation_intent(), item->llm_conversation_intent()));
  if (!intent) return std::unexpected(intent.error());
  auto entity = std::make_shared<entities::SessionHistoryItemLLMConversation>();
  entity->LLMConversationIntent = *std::move(intent);
  entity->HistoryId = item->history_id();
  return entity;
}

base::Result<std::vector<pubsub::v1::SessionHistoryItemLLMConversation>>
PubSubSerializer::SessionHistoryItemLLMConversationsToProto(
    const std::vector<Ref<entities::SessionHistoryItemLLMConversation>>& items) const {
  std::vector<pubsub::v1::SessionHistoryItemLLMConversation> messages;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!items[i]) continue;
    auto message = SessionHistoryItemLLMConversationToProto(items[i].get());
    if (!message)
      return base::Wrap(message, fmt::format("failed to convert llm conversation {}", i));
    messages.push_back(**std::move(message));
  }
  return messages;
}

base::Result<Ref<entities::SessionHistoryItemLLMConversationGroup>>
PubSubSerializer::SessionHistoryItemLLMConversationGroupFromProto(
    const pubsub::v1::SessionHistoryItemLLMConversationGroup* group) const {
  if (group == nullptr) return Ref<entities::SessionHistoryItemLLMConversationGroup>();
  auto entity = std::make_shared<entities::SessionHistoryItemLLMConversationGroup>();
  for (int i = 0; i < group->conversations_size(); ++i) {
    auto conversation = SessionHistoryItemLLMConversationFromProto(&group->conversations(i));
    if (!conversation) {
      return base::Wrap(conversation, fmt::format("failed to convert llm conversation {}", i));
    }
    entity->Conversations.push_back(*std::move(conversation));
  }
  entity->HistoryId = group->history_id();
  return entity;
}

Ref<entities::SessionHistoryItemSessionStart>
PubSubSerializer::SessionHistoryItemSessionStartFromProto(
    const pubsub::v1::SessionHistoryItemSessionStart* item) const {
  if (item == nullptr) return nullptr;
  auto entity = std::make_shared<entities::SessionHistoryItemSessionStart>();
  entity->StartingWorkflowIntent = StartingWorkflowIntentFromProto(
      Present(item->has_starting_workflow_intent(), item->starting_workflow_intent()));
  entity->HistoryId = item->history_id();
  return entity;
}

Ref<entities::SessionHistoryItemToolCall> PubSubSerializer::SessionHistoryItemToolCallFromProto(
    const pubsub::v1::SessionHistoryItemToolCall* item) const {
  if (item == nullptr) return nullptr;
  auto entity = std::make_shared<entities::SessionHistoryItemToolCall>();
  entity->StartIntent = ToolStartFromProto(Present(item->has_start_intent(), item->start_intent()));
  entity->OutputIntent =
      StepToolOutputIntentFromProto(Present(item->has_output_intent(), item->output_intent()));
  entity->HistoryId = item->history_id();
  entity->ShortSummary = item->short_summary();
  entity->AutoExpand = item->auto_expand();
  if (item->has_metadata()) {
    entity->Metadata = std::make_shared<entities::SessionHistoryItemToolCallMetadata>();
    entity->Metadata->DisplayName = item->metadata().display_name();
    entity->Metadata->Args.assign(item->metadata().args().begin(), item->metadata().args().end());
  }
  entity->CancelRequested = item->cancel_requested();
  return entity;
}

Ref<entities::SessionHistoryItemUserInput> PubSubSerializer::SessionHistoryItemUserInputFromProto(
    const pubsub::v1::SessionHistoryItemUserInput* item) const {
  if (item == nullptr) return nullptr;
  auto entity = std::make_shared<entities::SessionHistoryItemUserInput>();
  entity->NeedInputIntent = StepNeedUserFeedbackIntentFromProto(
      Present(item->has_need_input_intent(), item->need_input_intent()));
  entity->InputIntent =
      StepUserFeedbackIntentFromProto(Present(item->has_input_intent(), item->input_intent()));
  entity->HistoryId = item->history_id();
  return entity;
}

// History items.

base::Result<void> PubSubSerializer::DetailsToProto(
    const entities::SessionHistoryItemDetails& details,
    pubsub::v1::SessionHistoryItem& message) const {
  return std::visit(
      [&](const auto& detail) -> base::Result<void> {
        using T = std::decay_t<decltype(detail)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return base::Fail(
              fmt::format("unknown session history item details type: {}", base::kNilText));
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemSessionStart>) {
          pubsub::v1::SessionHistoryItemSessionStart* out = message.mutable_session_start();
          if (auto intent = StartingWorkflowIntentToProto(detail.StartingWorkflowIntent.get())) {
            *out->mutable_starting_workflow_intent() = *std::move(intent);
          }
          out->set_history_id(detail.HistoryId);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemStepStart>) {
          pubsub::v1::SessionHistoryItemStepStart* out = message.mutable_step_start();
          out->set_step_id(detail.StepID);
          out->set_workflow_id(detail.WorkflowID);
          out->set_history_id(detail.HistoryId);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemToolCall>) {
          pubsub::v1::SessionHistoryItemToolCall* out = message.mutable_tool_call();
          if (auto start = ToolStartToProto(detail.StartIntent.get())) {
            *out->mutable_start_intent() = *std::move(start);
          }
          if (auto output = StepToolOutputIntentToProto(detail.OutputIntent.get())) {
            *out->mutable_output_intent() = *std::move(output);
          }
          out->set_history_id(detail.HistoryId);
          out->set_short_summary(detail.ShortSummary);
          out->set_auto_expand(detail.AutoExpand);
          if (auto metadata = ToolCallMetadataToProto(detail.Metadata.get())) {
            *out->mutable_metadata() = *std::move(metadata);
          }
          out->set_cancel_requested(detail.CancelRequested);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemUserInput>) {
          pubsub::v1::SessionHistoryItemUserInput* out = message.mutable_user_input();
          if (auto need = StepNeedUserFeedbackIntentToProto(detail.NeedInputIntent.get())) {
            *out->mutable_need_input_intent() = *std::move(need);
          }
          if (auto input = StepUserFeedbackIntentToProto(detail.InputIntent.get())) {
            *out->mutable_input_intent() = *std::move(input);
          }
          out->set_history_id(detail.HistoryId);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemUserMessage>) {
          pubsub::v1::SessionHistoryItemUserMessage* out = message.mutable_user_message();
          if (auto intent = WorkflowUserMessageIntentToProto(detail.MessageIntent.get())) {
            *out->mutable_message_intent() = *std::move(intent);
          }
          out->set_history_id(detail.HistoryId);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemLLMConversation>) {
          auto conversation = SessionHistoryItemLLMConversationToProto(&detail);
          if (!conversation)
            return base::Wrap(conversation, "failed to convert llm conversation intent");
          *message.mutable_llm_conversation() = **std::move(conversation);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemLLMConversationGroup>) {
          auto conversations = SessionHistoryItemLLMConversationsToProto(detail.Conversations);
          if (!conversations) {
            return base::Wrap(conversations, "failed to convert llm conversation group");
          }
          pubsub::v1::SessionHistoryItemLLMConversationGroup* out =
              message.mutable_llm_conversation_group();
          for (auto& conversation : *conversations) {
            *out->add_conversations() = std::move(conversation);
          }
          out->set_history_id(detail.HistoryId);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemActivityGroup>) {
          pubsub::v1::SessionHistoryItemActivityGroup group;
          for (std::size_t i = 0; i < detail.Items.size(); ++i) {
            auto nested = SessionHistoryItemToProto(&detail.Items[i]);
            if (!nested) {
              return base::Wrap(nested, fmt::format("failed to convert activity group item {}", i));
            }
            *group.add_items() = **std::move(nested);
          }
          group.set_history_id(detail.HistoryId);
          *message.mutable_activity_group() = std::move(group);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemStepCompleted>) {
          pubsub::v1::SessionHistoryItemStepCompleted* out = message.mutable_step_completed();
          if (auto intent = StepCompletedToProto(detail.CompletedIntent.get())) {
            *out->mutable_completed_intent() = *std::move(intent);
          }
          out->set_history_id(detail.HistoryId);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemCompaction>) {
          auto compaction = SessionHistoryItemCompactionToProto(&detail);
          if (!compaction) return base::Wrap(compaction, "failed to convert compaction");
          *message.mutable_compaction() = **std::move(compaction);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemSessionError>) {
          pubsub::v1::SessionHistoryItemSessionError* out = message.mutable_session_error();
          if (auto intent = SessionErrorToProto(detail.ErrorIntent.get())) {
            *out->mutable_error_intent() = *std::move(intent);
          }
          out->set_history_id(detail.HistoryId);
        } else if constexpr (std::is_same_v<T, entities::SessionHistoryItemChatSummary>) {
          pubsub::v1::SessionHistoryItemChatSummary* out = message.mutable_chat_summary();
          out->set_summary(detail.Summary);
          out->set_short_summary(detail.ShortSummary);
          out->set_history_id(detail.HistoryId);
        }
        return {};
      },
      details);
}

base::Result<std::optional<pubsub::v1::SessionHistoryItem>>
PubSubSerializer::SessionHistoryItemToProto(const entities::SessionHistoryItem* item) const {
  if (item == nullptr) return std::optional<pubsub::v1::SessionHistoryItem>();
  pubsub::v1::SessionHistoryItem message;
  message.set_id(item->ID);
  *message.mutable_event_time() = item->EventTime.ToTimestamp();
  if (base::Result<void> details = DetailsToProto(item->Details, message); !details) {
    return std::unexpected(details.error());
  }
  return message;
}

base::Result<Ref<entities::SessionHistoryItem>> PubSubSerializer::SessionHistoryItemFromProto(
    const pubsub::v1::SessionHistoryItem* item) const {
  if (item == nullptr) return Ref<entities::SessionHistoryItem>();
  auto entity = std::make_shared<entities::SessionHistoryItem>();
  entity->ID = item->id();
  entity->EventTime =
      TimeOr(item->has_event_time(), item->event_time(), entities::Time::FromUnix(0));
  using Item = pubsub::v1::SessionHistoryItem;
  switch (item->type_case()) {
    case Item::kSessionStart:
      entity->Details = *SessionHistoryItemSessionStartFromProto(&item->session_start());
      break;
    case Item::kToolCall:
      entity->Details = *SessionHistoryItemToolCallFromProto(&item->tool_call());
      break;
    case Item::kUserInput:
      entity->Details = *SessionHistoryItemUserInputFromProto(&item->user_input());
      break;
    case Item::kStepStart: {
      entities::SessionHistoryItemStepStart detail;
      detail.StepID = item->step_start().step_id();
      detail.WorkflowID = item->step_start().workflow_id();
      detail.HistoryId = item->step_start().history_id();
      entity->Details = std::move(detail);
      break;
    }
    case Item::kLlmConversation: {
      auto conversation = SessionHistoryItemLLMConversationFromProto(&item->llm_conversation());
      if (!conversation) {
        return base::Wrap(conversation, "failed to convert SessionHistoryItemLLMConversation");
      }
      entity->Details = **std::move(conversation);
      break;
    }
    case Item::kStepCompleted: {
      entities::SessionHistoryItemStepCompleted detail;
      const pubsub::v1::SessionHistoryItemStepCompleted& completed = item->step_completed();
      detail.CompletedIntent = StepCompletedFromProto(
          Present(completed.has_completed_intent(), completed.completed_intent()));
      detail.HistoryId = completed.history_id();
      entity->Details = std::move(detail);
      break;
    }
    case Item::kSessionError: {
      entities::SessionHistoryItemSessionError detail;
      const pubsub::v1::SessionHistoryItemSessionError& error = item->session_error();
      detail.ErrorIntent =
          SessionErrorFromProto(Present(error.has_error_intent(), error.error_intent()));
      detail.HistoryId = error.history_id();
      entity->Details = std::move(detail);
      break;
    }
    case Item::kChatSummary: {
      entities::SessionHistoryItemChatSummary detail;
      detail.Summary = item->chat_summary().summary();
      detail.ShortSummary = item->chat_summary().short_summary();
      detail.HistoryId = item->chat_summary().history_id();
      entity->Details = std::move(detail);
      break;
    }
    case Item::kLlmConversationGroup: {
      auto group = SessionHistoryItemLLMConversationGroupFromProto(&item->llm_conversation_group());
      if (!group)
        return base::Wrap(group, "failed to convert SessionHistoryItemLLMConversationGroup");
      entity->Details = **std::move(group);
      break;
    }
    case Item::kActivityGroup: {
      entities::SessionHistoryItemActivityGroup detail;
      const pubsub::v1::SessionHistoryItemActivityGroup& group = item->activity_group();
      for (int i = 0; i < group.items_size(); ++i) {
        auto nested = SessionHistoryItemFromProto(&group.items(i));
        if (!nested) {
          return base::Wrap(nested, fmt::format("failed to convert activity group item {}", i));
        }
        if (*nested) detail.Items.push_back(**std::move(nested));
      }
      detail.HistoryId = group.history_id();
      entity->Details = std::move(detail);
      break;
    }
    case Item::kCompaction: {
      auto compaction = SessionHistoryItemCompactionFromProto(&item->compaction());
      if (!compaction)
        return base::Wrap(compaction, "failed to convert SessionHistoryItemCompaction");
      entity->Details = **std::move(compaction);
      break;
    }
    case Item::kUserMessage: {
      entities::SessionHistoryItemUserMessage detail;
      const pubsub::v1::SessionHistoryItemUserMessage& message = item->user_message();
      detail.MessageIntent = WorkflowUserMessageIntentFromProto(
          Present(message.has_message_intent(), message.message_intent()));
      detail.HistoryId = message.history_id();
      entity->Details = std::move(detail);
      break;
    }
    default:
      // No case, or a coding thread, which has no form of its own here.
      return Ref<entities::SessionHistoryItem>();
  }
  entity->Type = std::string(entities::ItemTypeOf(entity->Details));
  return entity;
}

base::Result<std::vector<pubsub::v1::SessionHistoryItem>>
PubSubSerializer::SessionHistoryItemsToProto(
    const std::vector<entities::SessionHistoryItem>& items) const {
  std::vector<pubsub::v1::SessionHistoryItem> messages;
  messages.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto message = SessionHistoryItemToProto(&items[i]);
    if (!message) {
      return base::Wrap(message, fmt::format("failed to convert session history item {}", i));
    }
    messages.push_back(**std::move(message));
  }
  return messages;
}

base::Result<std::vector<entities::SessionHistoryItem>>
PubSubSerializer::SessionHistoryItemsFromProto(
    const google::protobuf::RepeatedPtrField<pubsub::v1::SessionHistoryItem>& items) const {
  std::vector<entities::SessionHistoryItem> entities_out;
  for (int i = 0; i < items.size(); ++i) {
    auto entity = SessionHistoryItemFromProto(&items.Get(i));
    if (!entity) {
      return base::Wrap(entity, fmt::format("failed to convert session history item {}", i));
    }
    if (*entity) entities_out.push_back(**std::move(entity));
  }
  return entities_out;
}

std::vector<pubsub::v1::SessionHistoryItemRef> PubSubSerializer::SessionHistoryItemRefsToProto(
    const std::vector<entities::SessionHistoryItemRef>& refs) const {
  std::vector<pubsub::v1::SessionHistoryItemRef> messages;
  messages.reserve(refs.size());
  for (const entities::SessionHistoryItemRef& ref : refs) {
    pubsub::v1::SessionHistoryItemRef& message = messages.emplace_back();
    message.set_id(ref.ID);
    *message.mutable_event_time() = ref.EventTime.ToTimestamp();
  }
  return messages;
}

base::Result<std::optional<pubsub::v1::StepHistoryUpdateIntent>>
PubSubSerializer::StepHistoryUpdateIntentToProto(
    const entities::StepHistoryUpdateIntent* intent) const {
  if (intent == nullptr) return std::optional<pubsub::v1::StepHistoryUpdateIntent>();
  std::vector<pubsub::v1::SessionHistoryItemRef> refs =
      SessionHistoryItemRefsToProto(intent->HistoryItemRefs);
  auto items = SessionHistoryItemsToProto(intent->HistoryItems);
  if (!items) return base::Wrap(items, "failed to convert session history items");
  auto overrides = SessionModelOverridesToProto(intent->SessionModelOverrides);
  if (!overrides) return std::unexpected(overrides.error());
  std::vector<pubsub::v1::WorkflowQueuedUserMessage> queued =
      WorkflowQueuedUserMessagesToProto(intent->QueuedUserMessages);

  pubsub::v1::StepHistoryUpdateIntent message;
  message.set_workflow_id(intent->WorkflowID);
  for (auto& ref : refs) *message.add_history_item_refs() = std::move(ref);
  message.set_history_id(intent->HistoryID);
  for (auto& item : *items) *message.add_history_items() = std::move(item);
  message.set_revision(intent->Revision);
  for (auto& entry : queued) *message.add_queued_user_messages() = std::move(entry);
  for (auto& entry : *overrides) *message.add_session_model_overrides() = std::move(entry);
  for (const std::string& id : intent->BackgroundToolItemIDs) {
    message.add_background_tool_item_ids(id);
  }
  if (const entities::CompactionAvailability* availability = intent->CompactionAvailability.get()) {
    pubsub::v1::CompactionAvailability* out = message.mutable_compaction_availability();
    out->set_configured(availability->Configured);
    out->set_can_compact(availability->CanCompact);
    out->set_unavailable_reason(
        static_cast<pubsub::v1::CompactionUnavailableReason>(availability->UnavailableReason));
  }
  return message;
}

}  // namespace serializers
