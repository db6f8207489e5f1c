#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/live_channel.h"
#include "app/core/publisher.h"
#include "pubsub/v1/pubsub_types.pb.h"

namespace core {

class DeviceLocationService;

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
  WorkVirirService();
  ~WorkVirirService();

  // The running sessions; a new subscriber gets the current list, then every new one.
  CurrentValue<std::vector<WorkingVirir>> agentsPipeline;
  const std::vector<WorkingVirir>& workingAgents() const { return agentsPipeline.value(); }

  // Builds the device location service the first time an agent asks where this machine is.
  std::function<std::unique_ptr<DeviceLocationService>()> makeDeviceLocationService;
  // Answers a client action that asks for this machine's location; `asker` is the asking
  // session's display name (empty: "a Direri session"). `answer` runs once on the main thread.
  void answerDeviceLocation(const pubsub::v1::ClientActionIntent& intent, std::string asker,
                            std::function<void(pubsub::v1::ClientActionResultIntent)> answer);

 private:
  std::unique_ptr<DeviceLocationService> location_;
};

}  // namespace core
