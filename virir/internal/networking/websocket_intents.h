#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "common/v1/session_types.pb.h"
#include "common/v1/voice_types.pb.h"
#include "pubsub/v1/coding_thread_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/entities/intent_kinds.h"
#include "virir/internal/entities/intents.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/networking/step_history_update.h"

// The typed intents the agent publishes on the live channel, as pure functions: each returns the
// channel message (sender and intent) that the matching WebSocketService::Send...Intent
// wraps in an event and publishes. Optional arguments are pointers; null leaves the field unset.
namespace networking {

// The session's start. Sender and `virir` are the agent (id, name, history id, last seen;
// VIRIR, ONLINE), `workstation` the workstation (WORKSTATION, ONLINE); the entities' own
// device type and status are not used.
pubsub::v1::ChannelMessage StartingWorkflowMessage(
    const entities::WorkflowChannelUser& agent, const entities::WorkflowChannelUser& workstation,
    const std::string& workflow_id, const entities::ForkOrigin* fork_origin,
    const entities::WorkflowSessionMetadata* metadata, bool resumed);

pubsub::v1::ChannelMessage UserFeedbackMessage(
    const pubsub::v1::WorkflowChannelUser& from, const std::string& workflow_id,
    const std::string& step_id, const std::string& feedback, const std::string& history_id,
    const entities::MultimodalContent* content, entities::UserFeedbackType type,
    entities::UserInputSource source, const std::vector<std::string>& tool_item_ids,
    const entities::SessionPeer* origin);

pubsub::v1::ChannelMessage WorkflowUserMessageResultMessage(
    const pubsub::v1::WorkflowChannelUser& from, const std::string& workflow_id,
    const std::string& history_id, const std::string& command_id, bool accepted,
    const std::string& error_message);

pubsub::v1::ChannelMessage SessionMessageResultMessage(const pubsub::v1::WorkflowChannelUser& from,
                                                       const std::string& target_history_id,
                                                       const std::string& command_id, bool accepted,
                                                       const std::string& error_message,
                                                       const common::v1::SessionPeer* target);

pubsub::v1::ChannelMessage ToolControlResultMessage(const pubsub::v1::WorkflowChannelUser& from,
                                                    const std::string& workflow_id,
                                                    const std::string& history_id,
                                                    const std::string& history_item_id,
                                                    const std::string& command_id, bool accepted,
                                                    const std::string& error_message);

pubsub::v1::ChannelMessage SessionModelOverrideResultMessage(
    const pubsub::v1::WorkflowChannelUser& from, const std::string& workflow_id,
    const std::string& history_id, const std::string& command_id, bool accepted,
    const std::string& error_message);

pubsub::v1::ChannelMessage VoiceInputTransformResultMessage(
    const pubsub::v1::WorkflowChannelUser& from, const std::string& request_id,
    const std::string& workflow_id, const std::string& step_id, const std::string& history_id,
    const std::string& thread_id, const std::string& workstation_id, const std::string& repo_key,
    const std::string& transformed_text, const std::string& error_message,
    const std::string& target_channel_user_id);

pubsub::v1::ChannelMessage VoiceResponseGenerationRequestMessage(
    const pubsub::v1::WorkflowChannelUser& from, const std::string& request_id,
    const std::string& target_channel_user_id, const std::string& target_agent_channel_user_id,
    const std::string& text, const pubsub::v1::VoiceResponseTarget* target,
    const common::v1::SystemVoiceResponseConfig* system_config);

pubsub::v1::ChannelMessage VoiceResponseAudioStreamMessage(
    const pubsub::v1::WorkflowChannelUser& from,
    const pubsub::v1::VoiceResponseAudioStreamIntent& intent);

pubsub::v1::ChannelMessage SessionVoiceStreamingResultMessage(
    const pubsub::v1::WorkflowChannelUser& from,
    const pubsub::v1::SessionVoiceStreamingResultIntent& intent);

// A roll-call answer from `from`, who is also its `user`. Fails with "failed to convert session
// history items to proto: %w".
base::Result<pubsub::v1::ChannelMessage> AttendanceResponseMessage(
    const pubsub::v1::WorkflowChannelUser& from,
    const std::vector<entities::SessionHistoryItem>& items, const std::string& history_id,
    pubsub::v1::VirirSessionKind session_kind, const entities::WorkflowSessionMetadata* metadata,
    const pubsub::v1::WorkflowSessionSummary* summary);

// A roll call from `from`, who is also its `user`.
pubsub::v1::ChannelMessage AttendanceRequestMessage(const pubsub::v1::WorkflowChannelUser& from);

pubsub::v1::ChannelMessage ToolStreamingUpdateMessage(const pubsub::v1::WorkflowChannelUser& from,
                                                      const std::string& workflow_id,
                                                      const std::string& step_id,
                                                      const std::string& history_item_id,
                                                      const std::string& tool_output_type,
                                                      const std::string& raw_tool_output);

pubsub::v1::ChannelMessage LLMStreamingUpdateMessage(
    const pubsub::v1::WorkflowChannelUser& from, const pubsub::v1::StepLLMStreamingIntent& intent);

// Fails with the error of StepHistoryUpdate::Proto.
base::Result<pubsub::v1::ChannelMessage> StepHistoryUpdateMessage(
    const pubsub::v1::WorkflowChannelUser& from, const StepHistoryUpdate& update);

pubsub::v1::ChannelMessage SessionNotificationMessage(
    const pubsub::v1::WorkflowChannelUser& from,
    const pubsub::v1::SessionNotification& notification);

pubsub::v1::ChannelMessage SessionNotificationResolvedMessage(
    const pubsub::v1::WorkflowChannelUser& from, const pubsub::v1::SessionRef& session,
    const std::vector<std::string>& notification_ids);

pubsub::v1::ChannelMessage SessionErrorMessage(const pubsub::v1::WorkflowChannelUser& from,
                                               const std::string& workflow_id,
                                               const std::string& history_id,
                                               const std::string& error_message,
                                               const std::string& step_id);

// The first action the entity holds (document, workflow, upsert repo, remove repo, device
// name, use, inbox, screen), without a request id. Fails with "client action intent has no
// action".
base::Result<pubsub::v1::ChannelMessage> ClientActionMessage(
    const pubsub::v1::WorkflowChannelUser& from, const entities::ClientActionIntent& action);

// A client action as given (request id included).
pubsub::v1::ChannelMessage ClientActionRequestMessage(const pubsub::v1::WorkflowChannelUser& from,
                                                      const pubsub::v1::ClientActionIntent& intent);

pubsub::v1::ChannelMessage CodingThreadContextContentMessage(
    const pubsub::v1::WorkflowChannelUser& from,
    const pubsub::v1::CodingThreadContextContentIntent& intent);

}  // namespace networking
