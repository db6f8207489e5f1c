// The typed intents the agent publishes on the live channel (pure builders and the service's
// wrappers that publish them), and the request-and-reply exchange of client actions with a
// device.

#include "virir/internal/networking/websocket_intents.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#include "schemas/rules/ids/uuid.h"
#include "virir/internal/entities/serializers/content.h"
#include "virir/internal/entities/serializers/pubsub.h"
#include "virir/internal/networking/websocket_service.h"

namespace networking {

namespace {

namespace pv = pubsub::v1;

// A member as the start of a session describes it: the entity's id, name, history id and last
// seen, with the given device type, online.
pv::WorkflowChannelUser StartingMember(entities::WorkflowChannelUser user,
                                       entities::DeviceType device_type) {
  user.DeviceType = device_type;
  user.Status = entities::ChannelUserStatus::kOnline;
  return *serializers::ChannelUserToProto(&user);
}

// A message from `from`, without an intent yet.
pv::ChannelMessage From(const pv::WorkflowChannelUser& from) {
  pv::ChannelMessage message;
  *message.mutable_from() = from;
  return message;
}

// The first action the entity holds, in the order of the entity's fields; false for none.
bool SetFirstAction(const entities::ClientActionIntent& entity, pv::ClientActionIntent& intent) {
  if (const auto* action = entity.OpenDocumentDetail.get()) {
    intent.mutable_open_document_detail()->set_document_id(action->DocumentID);
  } else if (const auto* action = entity.OpenWorkflowDetail.get()) {
    intent.mutable_open_workflow_detail()->set_workflow_id(action->WorkflowID);
  } else if (const auto* action = entity.UpsertWorkstationRepoPath.get()) {
    auto* upsert = intent.mutable_upsert_workstation_repo_path();
    upsert->set_repo_key(action->RepoKey);
    upsert->set_root_path(action->RootPath);
  } else if (const auto* action = entity.RemoveWorkstationRepoPath.get()) {
    intent.mutable_remove_workstation_repo_path()->set_repo_key(action->RepoKey);
  } else if (const auto* action = entity.SetWorkstationDeviceName.get()) {
    intent.mutable_set_workstation_device_name()->set_device_name(action->DeviceName);
  } else if (const auto* action = entity.SetWorkstationUse.get()) {
    intent.mutable_set_workstation_use()->set_use(
        static_cast<pv::WorkstationUse>(static_cast<int>(action->Use)));
  } else if (const auto* action = entity.OpenInbox.get()) {
    intent.mutable_open_inbox()->set_thread_id(action->ThreadID);
  } else if (const auto* action = entity.OpenScreen.get()) {
    intent.mutable_open_screen()->set_screen(static_cast<pv::AppScreen>(action->Screen));
  } else {
    return false;
  }
  return true;
}

// The three fields every answer to a user's command carries.
template <typename ResultIntent>
void SetCommandResult(ResultIntent& intent, const std::string& command_id, bool accepted,
                      const std::string& error_message) {
  intent.set_command_id(command_id);
  intent.set_accepted(accepted);
  intent.set_error_message(error_message);
}

}  // namespace

// --- Session start, feedback and command results ---

pv::ChannelMessage StartingWorkflowMessage(const entities::WorkflowChannelUser& agent,
                                           const entities::WorkflowChannelUser& workstation,
                                           const std::string& workflow_id,
                                           const entities::ForkOrigin* fork_origin,
                                           const entities::WorkflowSessionMetadata* metadata,
                                           bool resumed) {
  pv::ChannelMessage message = From(StartingMember(agent, entities::DeviceType::kVirir));
  pv::StartingWorkflowIntent* intent = message.mutable_starting_workflow_intent();
  intent->set_workflow_id(workflow_id);
  *intent->mutable_virir() = message.from();
  *intent->mutable_workstation() = StartingMember(workstation, entities::DeviceType::kDesktop);
  if (auto origin = serializers::ForkOriginToProto(fork_origin)) {
    *intent->mutable_fork_origin() = std::move(*origin);
  }
  if (auto proto = serializers::WorkflowSessionMetadataToProto(metadata)) {
    *intent->mutable_session_metadata() = std::move(*proto);
  }
  intent->set_resumed(resumed);
  return message;
}

pv::ChannelMessage UserFeedbackMessage(const pv::WorkflowChannelUser& from,
                                       const std::string& workflow_id, const std::string& step_id,
                                       const std::string& feedback, const std::string& history_id,
                                       const entities::MultimodalContent* content,
                                       entities::UserFeedbackType type,
                                       entities::UserInputSource source,
                                       const std::vector<std::string>& tool_item_ids,
                                       const entities::SessionPeer* origin) {
  pv::ChannelMessage message = From(from);
  pv::StepUserFeedbackIntent* intent = message.mutable_step_user_feedback_intent();
  intent->set_workflow_id(workflow_id);
  intent->set_step_id(step_id);
  intent->set_feedback(feedback);
  intent->set_history_id(history_id);
  if (auto proto = serializers::MultimodalContentToProto(content)) {
    *intent->mutable_multimodal_content() = std::move(*proto);
  }
  intent->set_type(static_cast<pv::UserFeedbackType>(static_cast<int>(type)));
  intent->set_source(static_cast<pv::UserInputSource>(static_cast<int>(source)));
  for (const std::string& id : tool_item_ids) intent->add_tool_item_ids(id);
  if (auto proto = serializers::SessionPeerToProto(origin)) {
    *intent->mutable_origin() = std::move(*proto);
  }
  return message;
}

pv::ChannelMessage WorkflowUserMessageResultMessage(const pv::WorkflowChannelUser& from,
                                                    const std::string& workflow_id,
                                                    const std::string& history_id,
                                                    const std::string& command_id, bool accepted,
                                                    const std::string& error_message) {
  pv::ChannelMessage message = From(from);
  pv::WorkflowUserMessageResultIntent* intent =
      message.mutable_workflow_user_message_result_intent();
  intent->set_workflow_id(workflow_id);
  intent->set_history_id(history_id);
  SetCommandResult(*intent, command_id, accepted, error_message);
  return message;
}

pv::ChannelMessage SessionMessageResultMessage(const pv::WorkflowChannelUser& from,
                                               const std::string& target_history_id,
                                               const std::string& command_id, bool accepted,
                                               const std::string& error_message,
                                               const common::v1::SessionPeer* target) {
  pv::ChannelMessage message = From(from);
  pv::SessionMessageResultIntent* intent = message.mutable_session_message_result_intent();
  intent->set_target_history_id(target_history_id);
  SetCommandResult(*intent, command_id, accepted, error_message);
  if (target != nullptr) *intent->mutable_target() = *target;
  return message;
}

pv::ChannelMessage ToolControlResultMessage(const pv::WorkflowChannelUser& from,
                                            const std::string& workflow_id,
                                            const std::string& history_id,
                                            const std::string& history_item_id,
                                            const std::string& command_id, bool accepted,
                                            const std::string& error_message) {
  pv::ChannelMessage message = From(from);
  pv::ToolControlResultIntent* intent = message.mutable_tool_control_result_intent();
  intent->set_workflow_id(workflow_id);
  intent->set_history_id(history_id);
  intent->set_history_item_id(history_item_id);
  SetCommandResult(*intent, command_id, accepted, error_message);
  return message;
}

pv::ChannelMessage SessionModelOverrideResultMessage(const pv::WorkflowChannelUser& from,
                                                     const std::string& workflow_id,
                                                     const std::string& history_id,
                                                     const std::string& command_id, bool accepted,
                                                     const std::string& error_message) {
  pv::ChannelMessage message = From(from);
  pv::SessionModelOverrideResultIntent* intent =
      message.mutable_session_model_override_result_intent();
  intent->set_workflow_id(workflow_id);
  intent->set_history_id(history_id);
  SetCommandResult(*intent, command_id, accepted, error_message);
  return message;
}

// --- Voice ---

pv::ChannelMessage VoiceInputTransformResultMessage(
    const pv::WorkflowChannelUser& from, const std::string& request_id,
    const std::string& workflow_id, const std::string& step_id, const std::string& history_id,
    const std::string& thread_id, const std::string& workstation_id, const std::string& repo_key,
    const std::string& transformed_text, const std::string& error_message,
    const std::string& target_channel_user_id) {
  pv::ChannelMessage message = From(from);
  pv::VoiceInputTransformResultIntent* intent =
      message.mutable_voice_input_transform_result_intent();
  intent->set_request_id(request_id);
  intent->set_workflow_id(workflow_id);
  intent->set_step_id(step_id);
  intent->set_history_id(history_id);
  intent->set_thread_id(thread_id);
  intent->set_workstation_id(workstation_id);
  intent->set_repo_key(repo_key);
  intent->set_transformed_text(transformed_text);
  intent->set_error_message(error_message);
  intent->set_target_channel_user_id(target_channel_user_id);
  return message;
}

pv::ChannelMessage VoiceResponseGenerationRequestMessage(
    const pv::WorkflowChannelUser& from, const std::string& request_id,
    const std::string& target_channel_user_id, const std::string& target_agent_channel_user_id,
    const std::string& text, const pv::VoiceResponseTarget* target,
    const common::v1::SystemVoiceResponseConfig* system_config) {
  pv::ChannelMessage message = From(from);
  pv::VoiceResponseGenerationRequestIntent* intent =
      message.mutable_voice_response_generation_request_intent();
  intent->set_request_id(request_id);
  intent->set_target_channel_user_id(target_channel_user_id);
  intent->set_target_virir_channel_user_id(target_agent_channel_user_id);
  intent->set_text(text);
  if (target != nullptr) *intent->mutable_target() = *target;
  if (system_config != nullptr) *intent->mutable_system_config() = *system_config;
  return message;
}

pv::ChannelMessage VoiceResponseAudioStreamMessage(
    const pv::WorkflowChannelUser& from, const pv::VoiceResponseAudioStreamIntent& intent) {
  pv::ChannelMessage message = From(from);
  *message.mutable_voice_response_audio_stream_intent() = intent;
  return message;
}

pv::ChannelMessage SessionVoiceStreamingResultMessage(
    const pv::WorkflowChannelUser& from, const pv::SessionVoiceStreamingResultIntent& intent) {
  pv::ChannelMessage message = From(from);
  *message.mutable_session_voice_streaming_result_intent() = intent;
  return message;
}

// --- Roll calls ---

base::Result<pv::ChannelMessage> AttendanceResponseMessage(
    const pv::WorkflowChannelUser& from, const std::vector<entities::SessionHistoryItem>& items,
    const std::string& history_id, pv::VirirSessionKind session_kind,
    const entities::WorkflowSessionMetadata* metadata, const pv::WorkflowSessionSummary* summary) {
  auto converted = serializers::PubSubSerializer().SessionHistoryItemsToProto(items);
  if (!converted) return base::Wrap(converted, "failed to convert session history items to proto");
  pv::ChannelMessage message = From(from);
  pv::AttendanceResponseIntent* intent = message.mutable_attendance_response_intent();
  *intent->mutable_user() = from;
  for (auto& item : *converted) *intent->add_session_history_items() = std::move(item);
  intent->set_history_id(history_id);
  intent->set_session_kind(session_kind);
  if (auto proto = serializers::WorkflowSessionMetadataToProto(metadata)) {
    *intent->mutable_workflow_session_metadata() = std::move(*proto);
  }
  if (summary != nullptr) *intent->mutable_workflow_session_summary() = *summary;
  return message;
}

pv::ChannelMessage AttendanceRequestMessage(const pv::WorkflowChannelUser& from) {
  pv::ChannelMessage message = From(from);
  *message.mutable_attendance_request_intent()->mutable_user() = from;
  return message;
}

// --- Streaming and history updates ---

pv::ChannelMessage ToolStreamingUpdateMessage(const pv::WorkflowChannelUser& from,
                                              const std::string& workflow_id,
                                              const std::string& step_id,
                                              const std::string& history_item_id,
                                              const std::string& tool_output_type,
                                              const std::string& raw_tool_output) {
  pv::ChannelMessage message = From(from);
  pv::StepToolStreamingIntent* intent = message.mutable_step_tool_streaming_intent();
  intent->set_workflow_id(workflow_id);
  intent->set_step_id(step_id);
  intent->set_history_item_id(history_item_id);
  intent->set_tool_output_type(tool_output_type);
  intent->set_raw_tool_output(raw_tool_output);
  return message;
}

pv::ChannelMessage LLMStreamingUpdateMessage(const pv::WorkflowChannelUser& from,
                                             const pv::StepLLMStreamingIntent& intent) {
  pv::ChannelMessage message = From(from);
  *message.mutable_step_llm_streaming_intent() = intent;
  return message;
}

base::Result<pv::StepHistoryUpdateIntent> StepHistoryUpdate::Proto() const {
  entities::StepHistoryUpdateIntent entity;
  entity.WorkflowID = WorkflowID;
  entity.HistoryItemRefs = HistoryItemRefs;
  entity.HistoryItems = HistoryItems;
  entity.HistoryID = HistoryID;
  entity.Revision = Revision;
  entity.CompactionAvailability = CompactionAvailability;
  entity.QueuedUserMessages = QueuedUserMessages;
  entity.SessionModelOverrides = SessionModelOverrides;
  entity.BackgroundToolItemIDs = BackgroundToolItemIDs;
  auto converted = serializers::PubSubSerializer().StepHistoryUpdateIntentToProto(&entity);
  if (!converted) {
    return base::Wrap(converted, "failed to convert step history update intent to proto");
  }
  pv::StepHistoryUpdateIntent intent = std::move(converted->value());
  if (WorkstationSetup) *intent.mutable_workstation_setup() = *WorkstationSetup;
  if (auto metadata = serializers::WorkflowSessionMetadataToProto(SessionMetadata.get())) {
    *intent.mutable_session_metadata() = std::move(*metadata);
  }
  return intent;
}

base::Result<pv::ChannelMessage> StepHistoryUpdateMessage(const pv::WorkflowChannelUser& from,
                                                          const StepHistoryUpdate& update) {
  auto intent = update.Proto();
  if (!intent) return std::unexpected(intent.error());
  pv::ChannelMessage message = From(from);
  *message.mutable_step_history_update_intent() = std::move(*intent);
  return message;
}

// --- Notifications and errors ---

pv::ChannelMessage SessionNotificationMessage(const pv::WorkflowChannelUser& from,
                                              const pv::SessionNotification& notification) {
  pv::ChannelMessage message = From(from);
  *message.mutable_session_notification_intent()->mutable_notification() = notification;
  return message;
}

pv::ChannelMessage SessionNotificationResolvedMessage(
    const pv::WorkflowChannelUser& from, const pv::SessionRef& session,
    const std::vector<std::string>& notification_ids) {
  pv::ChannelMessage message = From(from);
  pv::SessionNotificationResolvedIntent* intent =
      message.mutable_session_notification_resolved_intent();
  *intent->mutable_session() = session;
  for (const std::string& id : notification_ids) intent->add_notification_ids(id);
  return message;
}

pv::ChannelMessage SessionErrorMessage(const pv::WorkflowChannelUser& from,
                                       const std::string& workflow_id,
                                       const std::string& history_id,
                                       const std::string& error_message,
                                       const std::string& step_id) {
  pv::ChannelMessage message = From(from);
  pv::SessionErrorIntent* intent = message.mutable_session_error_intent();
  intent->set_workflow_id(workflow_id);
  intent->set_history_id(history_id);
  intent->set_error_message(error_message);
  intent->set_step_id(step_id);
  return message;
}

pv::ChannelMessage CodingThreadContextContentMessage(
    const pv::WorkflowChannelUser& from, const pv::CodingThreadContextContentIntent& intent) {
  pv::ChannelMessage message = From(from);
  *message.mutable_coding_thread_context_content_intent() = intent;
  return message;
}

// --- Client actions ---

base::Result<pv::ChannelMessage> ClientActionMessage(const pv::WorkflowChannelUser& from,
                                                     const entities::ClientActionIntent& action) {
  pv::ChannelMessage message = From(from);
  pv::ClientActionIntent* intent = message.mutable_client_action_intent();
  intent->set_target_channel_user_id(action.TargetChannelUserID);
  if (!SetFirstAction(action, *intent)) return base::Fail("client action intent has no action");
  return message;
}

pv::ChannelMessage ClientActionRequestMessage(const pv::WorkflowChannelUser& from,
                                              const pv::ClientActionIntent& intent) {
  pv::ChannelMessage message = From(from);
  *message.mutable_client_action_intent() = intent;
  return message;
}

// --- The service's wrappers ---

base::Result<void> WebSocketService::publishChannelMessage(const base::Context& ctx,
                                                           WebSocketConnection& connection,
                                                           const std::string& subject,
                                                           pv::ChannelMessage message) {
  pv::ChannelEvent event = NewEvent();
  *event.mutable_message() = std::move(message);
  return publishProtobufMessage(ctx, connection, subject, event);
}

base::Result<void> WebSocketService::SendChannelMessage(const base::Context& ctx,
                                                        WebSocketConnection& connection,
                                                        const std::string& subject,
                                                        pv::ChannelMessage message) {
  return publishChannelMessage(ctx, connection, subject, std::move(message));
}

base::Result<void> WebSocketService::SendCodingMessage(const base::Context& ctx,
                                                       WebSocketConnection& connection,
                                                       const std::string& subject,
                                                       pv::ChannelMessage message) {
  return publishChannelMessage(ctx, connection, subject, std::move(message));
}

base::Result<void> WebSocketService::publishBuilt(const base::Context& ctx,
                                                  WebSocketConnection& connection,
                                                  const std::string& subject,
                                                  base::Result<pv::ChannelMessage> message) {
  if (!message) return std::unexpected(message.error());
  return publishChannelMessage(ctx, connection, subject, std::move(*message));
}

base::Result<void> WebSocketService::SendStartingWorkflowIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const entities::WorkflowChannelUser& agent, const entities::WorkflowChannelUser& workstation,
    const std::string& workflow_id, const entities::ForkOrigin* fork_origin,
    const entities::WorkflowSessionMetadata* metadata, bool resumed) {
  return publishChannelMessage(
      ctx, connection, subject,
      StartingWorkflowMessage(agent, workstation, workflow_id, fork_origin, metadata, resumed));
}

base::Result<void> WebSocketService::SendUserFeedbackIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const std::string& workflow_id, const std::string& step_id,
    const std::string& feedback, const std::string& history_id,
    const entities::MultimodalContent* content, entities::UserFeedbackType type,
    entities::UserInputSource source, const std::vector<std::string>& tool_item_ids,
    const entities::SessionPeer* origin) {
  return publishChannelMessage(ctx, connection, subject,
                               UserFeedbackMessage(from, workflow_id, step_id, feedback, history_id,
                                                   content, type, source, tool_item_ids, origin));
}

base::Result<void> WebSocketService::SendWorkflowUserMessageResultIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const std::string& workflow_id,
    const std::string& history_id, const std::string& command_id, bool accepted,
    const std::string& error_message) {
  return publishChannelMessage(
      ctx, connection, subject,
      WorkflowUserMessageResultMessage(from, workflow_id, history_id, command_id, accepted,
                                       error_message));
}

base::Result<void> WebSocketService::SendSessionMessageResultIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const std::string& target_history_id,
    const std::string& command_id, bool accepted, const std::string& error_message,
    const common::v1::SessionPeer* target) {
  return publishChannelMessage(ctx, connection, subject,
                               SessionMessageResultMessage(from, target_history_id, command_id,
                                                           accepted, error_message, target));
}

base::Result<void> WebSocketService::SendToolControlResultIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const std::string& workflow_id,
    const std::string& history_id, const std::string& history_item_id,
    const std::string& command_id, bool accepted, const std::string& error_message) {
  return publishChannelMessage(
      ctx, connection, subject,
      ToolControlResultMessage(from, workflow_id, history_id, history_item_id, command_id, accepted,
                               error_message));
}

base::Result<void> WebSocketService::SendSessionModelOverrideResultIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const std::string& workflow_id,
    const std::string& history_id, const std::string& command_id, bool accepted,
    const std::string& error_message) {
  return publishChannelMessage(
      ctx, connection, subject,
      SessionModelOverrideResultMessage(from, workflow_id, history_id, command_id, accepted,
                                        error_message));
}

base::Result<void> WebSocketService::SendVoiceInputTransformResultIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const std::string& request_id,
    const std::string& workflow_id, const std::string& step_id, const std::string& history_id,
    const std::string& thread_id, const std::string& workstation_id, const std::string& repo_key,
    const std::string& transformed_text, const std::string& error_message,
    const std::string& target_channel_user_id) {
  return publishChannelMessage(
      ctx, connection, subject,
      VoiceInputTransformResultMessage(from, request_id, workflow_id, step_id, history_id,
                                       thread_id, workstation_id, repo_key, transformed_text,
                                       error_message, target_channel_user_id));
}

base::Result<void> WebSocketService::SendVoiceResponseGenerationRequestIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const std::string& request_id,
    const std::string& target_channel_user_id, const std::string& target_agent_channel_user_id,
    const std::string& text, const pv::VoiceResponseTarget* target,
    const common::v1::SystemVoiceResponseConfig* system_config) {
  return publishChannelMessage(ctx, connection, subject,
                               VoiceResponseGenerationRequestMessage(
                                   from, request_id, target_channel_user_id,
                                   target_agent_channel_user_id, text, target, system_config));
}

base::Result<void> WebSocketService::SendVoiceResponseAudioStreamIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const pv::VoiceResponseAudioStreamIntent& intent) {
  return publishChannelMessage(ctx, connection, subject,
                               VoiceResponseAudioStreamMessage(from, intent));
}

base::Result<void> WebSocketService::SendSessionVoiceStreamingResultIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const pv::SessionVoiceStreamingResultIntent& intent) {
  return publishChannelMessage(ctx, connection, subject,
                               SessionVoiceStreamingResultMessage(from, intent));
}

base::Result<void> WebSocketService::SendAttendanceResponseIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const std::vector<entities::SessionHistoryItem>& items,
    const std::string& history_id, pv::VirirSessionKind session_kind,
    const entities::WorkflowSessionMetadata* metadata, const pv::WorkflowSessionSummary* summary) {
  return publishBuilt(
      ctx, connection, subject,
      AttendanceResponseMessage(from, items, history_id, session_kind, metadata, summary));
}

base::Result<void> WebSocketService::SendAttendanceRequestIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from) {
  return publishChannelMessage(ctx, connection, subject, AttendanceRequestMessage(from));
}

base::Result<void> WebSocketService::SendToolStreamingUpdateIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const std::string& workflow_id, const std::string& step_id,
    const std::string& history_item_id, const std::string& tool_output_type,
    const std::string& raw_tool_output) {
  return publishChannelMessage(
      ctx, connection, subject,
      ToolStreamingUpdateMessage(from, workflow_id, step_id, history_item_id, tool_output_type,
                                 raw_tool_output));
}

base::Result<void> WebSocketService::SendLLMStreamingUpdateIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const pv::StepLLMStreamingIntent& intent) {
  return publishChannelMessage(ctx, connection, subject, LLMStreamingUpdateMessage(from, intent));
}

base::Result<void> WebSocketService::SendStepHistoryUpdateIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const StepHistoryUpdate& update) {
  return publishBuilt(ctx, connection, subject, StepHistoryUpdateMessage(from, update));
}

base::Result<void> WebSocketService::SendSessionNotificationIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const pv::SessionNotification& notification) {
  return publishChannelMessage(ctx, connection, subject,
                               SessionNotificationMessage(from, notification));
}

base::Result<void> WebSocketService::SendSessionNotificationResolvedIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const pv::SessionRef& session,
    const std::vector<std::string>& notification_ids) {
  return publishChannelMessage(ctx, connection, subject,
                               SessionNotificationResolvedMessage(from, session, notification_ids));
}

base::Result<void> WebSocketService::SendSessionErrorIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const std::string& workflow_id,
    const std::string& history_id, const std::string& error_message, const std::string& step_id) {
  return publishChannelMessage(
      ctx, connection, subject,
      SessionErrorMessage(from, workflow_id, history_id, error_message, step_id));
}

base::Result<void> WebSocketService::SendClientActionIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const entities::ClientActionIntent& action) {
  return publishBuilt(ctx, connection, subject, ClientActionMessage(from, action));
}

base::Result<void> WebSocketService::SendCodingThreadContextContentIntent(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, const pv::CodingThreadContextContentIntent& intent) {
  return publishChannelMessage(ctx, connection, subject,
                               CodingThreadContextContentMessage(from, intent));
}

// --- Client actions ---

struct WebSocketService::ClientActionReply {
  std::mutex mutex;
  std::condition_variable cv;
  std::optional<pv::ClientActionResultIntent> result;
};

base::Result<pv::ClientActionResultIntent> WebSocketService::RequestClientAction(
    const base::Context& ctx, WebSocketConnection& connection, const std::string& subject,
    const pv::WorkflowChannelUser& from, pv::ClientActionIntent& intent) {
  const std::string request_id = rules::ids::NewUuid();
  intent.set_request_id(request_id);
  auto reply = std::make_shared<ClientActionReply>();
  {
    std::lock_guard lock(client_action_mutex_);
    clientActionReplies_[request_id] = reply;
  }
  struct Forget {
    WebSocketService& service;
    const std::string& request_id;
    const std::shared_ptr<ClientActionReply>& reply;
    ~Forget() {
      std::lock_guard lock(service.client_action_mutex_);
      auto it = service.clientActionReplies_.find(request_id);
      if (it != service.clientActionReplies_.end() && it->second == reply) {
        service.clientActionReplies_.erase(it);
      }
    }
  } forget{*this, request_id, reply};

  auto published =
      publishChannelMessage(ctx, connection, subject, ClientActionRequestMessage(from, intent));
  if (!published) return base::Wrap(published, "send client action");

  std::unique_lock lock(reply->mutex);
  ctx.Wait(reply->cv, lock, [&] { return reply->result.has_value(); });
  if (reply->result) return std::move(*reply->result);
  const base::Error ended = ctx.Err().value_or(base::Error(std::string(base::kCanceled.name())));
  return std::unexpected(ended.Wrap("the device did not answer"));
}

bool WebSocketService::DeliverClientActionResult(const pv::ClientActionResultIntent& result) {
  if (result.request_id().empty()) return false;
  std::shared_ptr<ClientActionReply> reply;
  {
    std::lock_guard lock(client_action_mutex_);
    auto it = clientActionReplies_.find(result.request_id());
    if (it == clientActionReplies_.end()) return false;
    reply = std::move(it->second);
    clientActionReplies_.erase(it);
  }
  {
    std::lock_guard lock(reply->mutex);
    reply->result = result;
  }
  reply->cv.notify_all();
  return true;
}

}  // namespace networking
