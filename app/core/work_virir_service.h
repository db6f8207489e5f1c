#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/live_channel.h"
#include "app/core/publisher.h"
#include "pubsub/v1/pubsub_types.pb.h"

namespace core {

// What a running session is doing.
struct WorkingVirirStatus {
  enum class Kind { waitingForUserInput, idle, working, completed };
  Kind kind = Kind::idle;
  // The waiting step, for waitingForUserInput.
  pubsub::v1::StepNeedUserFeedbackIntent waitingStep;
};

// One running session of the account.
struct WorkingVirir {
  WorkingVirirStatus status;
  std::string historyId;
  // The agent's member of the live channel.
  ChannelUser channelUser;
  std::optional<std::string> workflowId;
};

// The account's running sessions. Main thread.
class WorkVirirService {
 public:
  // The running sessions; a new subscriber gets the current list, then every new one.
  CurrentValue<std::vector<WorkingVirir>> agentsPipeline;
  const std::vector<WorkingVirir>& workingAgents() const { return agentsPipeline.value(); }
};

}  // namespace core
