#pragma once

#include <optional>
#include <vector>

#include <google/protobuf/repeated_ptr_field.h>

#include "base/error.h"
#include "common/v1/voice_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/entities/intents.h"
#include "virir/internal/entities/serializers/llm.h"
#include "virir/internal/entities/serializers/workflow.h"

// Conversion of live-channel intents and session history items between the agent's records and
// the pubsub.v1 messages. A null record converts to a null record; enumerations pass as their
// numbers unchecked; an entity time becomes its Unix seconds and nanoseconds (the zero time
// -62135596800 seconds). Only the conversions that carry an LLM conversation or model can
// fail, and those pass on errors of the LLM conversion, which reports none today; the error a
// real item can reach is a history item without details.
namespace serializers {

class PubSubSerializer {
 public:
  // Intents.

  std::optional<pubsub::v1::WorkflowUserMessageIntent> WorkflowUserMessageIntentToProto(
      const entities::WorkflowUserMessageIntent* intent) const;
  Ref<entities::WorkflowUserMessageIntent> WorkflowUserMessageIntentFromProto(
      const pubsub::v1::WorkflowUserMessageIntent* intent) const;

  // The channel users carry id, name, device type, status, last seen (always written; absent
  // reads as 1970-01-01T00:00:00Z) and history id.
  std::optional<pubsub::v1::StartingWorkflowIntent> StartingWorkflowIntentToProto(
      const entities::StartingWorkflowIntent* intent) const;
  Ref<entities::StartingWorkflowIntent> StartingWorkflowIntentFromProto(
      const pubsub::v1::StartingWorkflowIntent* intent) const;

  std::optional<pubsub::v1::StepToolOutputIntent> StepToolOutputIntentToProto(
      const entities::StepToolOutputIntent* intent) const;
  Ref<entities::StepToolOutputIntent> StepToolOutputIntentFromProto(
      const pubsub::v1::StepToolOutputIntent* intent) const;

  std::optional<pubsub::v1::StepNeedUserFeedbackIntent> StepNeedUserFeedbackIntentToProto(
      const entities::StepNeedUserFeedbackIntent* intent) const;
  Ref<entities::StepNeedUserFeedbackIntent> StepNeedUserFeedbackIntentFromProto(
      const pubsub::v1::StepNeedUserFeedbackIntent* intent) const;

  std::optional<pubsub::v1::StepUserFeedbackIntent> StepUserFeedbackIntentToProto(
      const entities::StepUserFeedbackIntent* intent) const;
  Ref<entities::StepUserFeedbackIntent> StepUserFeedbackIntentFromProto(
      const pubsub::v1::StepUserFeedbackIntent* intent) const;

  // "failed to convert llm conversation: %w".
  base::Result<std::optional<pubsub::v1::StepLLMConversationIntent>>
  StepLLMConversationIntentToProto(const entities::StepLLMConversationIntent* intent) const;
  base::Result<Ref<entities::StepLLMConversationIntent>> StepLLMConversationIntentFromProto(
      const pubsub::v1::StepLLMConversationIntent* intent) const;

  // "failed to convert session model override: %w".
  base::Result<Ref<entities::SessionModelOverrideIntent>> SessionModelOverrideIntentFromProto(
      const pubsub::v1::SessionModelOverrideIntent* intent) const;
  base::Result<std::vector<pubsub::v1::SessionModelOverride>> SessionModelOverridesToProto(
      const std::vector<entities::SessionModelOverride>& overrides) const;

  // History items.

  // The case follows the details' kind (the type text is not read); an item without details
  // fails with "unknown session history item details type: <nil>".
  base::Result<std::optional<pubsub::v1::SessionHistoryItem>> SessionHistoryItemToProto(
      const entities::SessionHistoryItem* item) const;
  // A message without a case, or of the coding-thread case, gives null. An absent event time
  // reads as 1970-01-01T00:00:00Z.
  base::Result<Ref<entities::SessionHistoryItem>> SessionHistoryItemFromProto(
      const pubsub::v1::SessionHistoryItem* item) const;
  // "failed to convert session history item %d: %w" with the position counted from 0.
  base::Result<std::vector<pubsub::v1::SessionHistoryItem>> SessionHistoryItemsToProto(
      const std::vector<entities::SessionHistoryItem>& items) const;
  // Messages that give null are left out.
  base::Result<std::vector<entities::SessionHistoryItem>> SessionHistoryItemsFromProto(
      const google::protobuf::RepeatedPtrField<pubsub::v1::SessionHistoryItem>& items) const;
  std::vector<pubsub::v1::SessionHistoryItemRef> SessionHistoryItemRefsToProto(
      const std::vector<entities::SessionHistoryItemRef>& refs) const;
  // References, items ("failed to convert session history items: %w"), model overrides,
  // queued messages, and the compaction availability only when set. The workstation set-up and
  // session metadata are left for the caller.
  base::Result<std::optional<pubsub::v1::StepHistoryUpdateIntent>> StepHistoryUpdateIntentToProto(
      const entities::StepHistoryUpdateIntent* intent) const;

  // The detail conversions the item operations use.
  base::Result<std::optional<pubsub::v1::SessionHistoryItemCompaction>>
  SessionHistoryItemCompactionToProto(const entities::SessionHistoryItemCompaction* item) const;
  base::Result<Ref<entities::SessionHistoryItemCompaction>> SessionHistoryItemCompactionFromProto(
      const pubsub::v1::SessionHistoryItemCompaction* item) const;
  base::Result<std::optional<pubsub::v1::SessionHistoryItemLLMConversation>>
  SessionHistoryItemLLMConversationToProto(
      const entities::SessionHistoryItemLLMConversation* item) const;
  base::Result<Ref<entities::SessionHistoryItemLLMConversation>>
  SessionHistoryItemLLMConversationFromProto(
      const pubsub::v1::SessionHistoryItemLLMConversation* item) const;
  // Null entries are skipped; "failed to convert llm conversation %d: %w".
  base::Result<std::vector<pubsub::v1::SessionHistoryItemLLMConversation>>
  SessionHistoryItemLLMConversationsToProto(
      const std::vector<Ref<entities::SessionHistoryItemLLMConversation>>& items) const;
  base::Result<Ref<entities::SessionHistoryItemLLMConversationGroup>>
  SessionHistoryItemLLMConversationGroupFromProto(
      const pubsub::v1::SessionHistoryItemLLMConversationGroup* group) const;
  Ref<entities::SessionHistoryItemSessionStart> SessionHistoryItemSessionStartFromProto(
      const pubsub::v1::SessionHistoryItemSessionStart* item) const;
  Ref<entities::SessionHistoryItemToolCall> SessionHistoryItemToolCallFromProto(
      const pubsub::v1::SessionHistoryItemToolCall* item) const;
  Ref<entities::SessionHistoryItemUserInput> SessionHistoryItemUserInputFromProto(
      const pubsub::v1::SessionHistoryItemUserInput* item) const;

 private:
  base::Result<void> DetailsToProto(const entities::SessionHistoryItemDetails& details,
                                    pubsub::v1::SessionHistoryItem& message) const;

  // The workflow converter that the converters come with; these operations use only the LLM
  // converter.
  [[maybe_unused]] Serializer workflow_serializer_;
  LLMSerializer llm_serializer_;
};

// A channel user with the six fields a session's start describes it by: id, name, device type,
// status, last seen (always written) and history id.
std::optional<pubsub::v1::WorkflowChannelUser> ChannelUserToProto(
    const entities::WorkflowChannelUser* user);

std::optional<common::v1::ForkOrigin> ForkOriginToProto(const entities::ForkOrigin* origin);

// A sender or roll-call answer, never null: id, name, device type and status; the last-seen
// time, or `now` when it is absent; the viewed session's history id; the three capability
// flags. The member's own history id is not read.
entities::WorkflowChannelUser ChannelUserFromProto(
    const pubsub::v1::WorkflowChannelUser* user, const entities::Clock& now = &entities::Time::Now);

// A routine run's scheduled time is left out when it is the zero time, and reads as the zero
// time when absent.
std::optional<common::v1::WorkflowSessionMetadata> WorkflowSessionMetadataToProto(
    const entities::WorkflowSessionMetadata* metadata);
Ref<entities::WorkflowSessionMetadata> WorkflowSessionMetadataFromProto(
    const common::v1::WorkflowSessionMetadata* metadata);

// One message per entry; the queued time is always written.
std::vector<pubsub::v1::WorkflowQueuedUserMessage> WorkflowQueuedUserMessagesToProto(
    const std::vector<entities::WorkflowQueuedUserMessage>& messages);

}  // namespace serializers
