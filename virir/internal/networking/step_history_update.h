#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/entities/intents.h"
#include "virir/internal/entities/workflow.h"

namespace networking {

// One history update of a workflow session: the full order of its items, the items that
// changed, and the session state that goes with them.
struct StepHistoryUpdate {
  std::string WorkflowID;
  std::string HistoryID;
  std::vector<entities::SessionHistoryItemRef> HistoryItemRefs;
  std::vector<entities::SessionHistoryItem> HistoryItems;  // the changed items
  std::uint64_t Revision = 0;
  entities::Ref<entities::CompactionAvailability> CompactionAvailability;
  std::vector<entities::WorkflowQueuedUserMessage> QueuedUserMessages;
  std::vector<entities::SessionModelOverride> SessionModelOverrides;
  std::vector<std::string> BackgroundToolItemIDs;
  // Passed through unchanged.
  std::optional<pubsub::v1::WorkstationSetupStatus> WorkstationSetup;
  entities::Ref<entities::WorkflowSessionMetadata> SessionMetadata;

  // The update as the live channel carries it. Fails with "failed to convert step history
  // update intent to proto: %w".
  base::Result<pubsub::v1::StepHistoryUpdateIntent> Proto() const;
};

}  // namespace networking
