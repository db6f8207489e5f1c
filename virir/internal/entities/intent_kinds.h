#pragma once

#include <cstdint>
#include <string_view>

// The enumerations of channel users and intents. Each holds the numbers of the pubsub.v1
// enumeration of the same name; 0 means not set, and numbers the schema does not name pass
// through the conversions unchanged.
namespace entities {

enum class DeviceType : std::int32_t {
  kUnspecified = 0,
  kMobile = 1,
  kDesktop = 2,  // a Mac's desktop application (the schema's WORKSTATION)
  kVirir = 3,    // an agent
};

enum class ChannelUserStatus : std::int32_t {
  kUnspecified = 0,
  kOnline = 1,
  kAway = 2,
  kBusy = 3,
  kOffline = 4,
};

// "DEVICE_TYPE_UNSPECIFIED", "DEVICE_TYPE_MOBILE", "DEVICE_TYPE_DESKTOP", "DEVICE_TYPE_VIRIR";
// "UNKNOWN" for other values.
std::string_view String(DeviceType type);
// "CHANNEL_USER_STATUS_UNSPECIFIED" ... "CHANNEL_USER_STATUS_OFFLINE"; "UNKNOWN" for others.
std::string_view String(ChannelUserStatus status);

enum class ToolCallOutcome : std::int32_t {
  kUnspecified = 0,
  kSucceeded = 1,
  kFailed = 2,
  kCancelled = 3,
};

enum class ToolControlAction : std::int32_t { kUnspecified = 0, kCancel = 1, kForceStop = 2 };

enum class NeedUserFeedbackType : std::int32_t {
  kUnspecified = 0,
  kStepStart = 1,
  kVirirAsk = 2,           // the agent asks
  kVirirConversation = 3,  // the agent converses
};

// 0 becomes "the agent asks"; other values stay.
NeedUserFeedbackType Normalized(NeedUserFeedbackType type);
// True for 0, "the agent asks" and "the agent converses"; false for a step start and any other
// value.
bool AddressesUser(NeedUserFeedbackType type);

enum class UserFeedbackType : std::int32_t {
  kUnspecified = 0,
  kUserInput = 1,
  kBackgroundToolCompletion = 3,
};

enum class UserInputSource : std::int32_t { kUnspecified = 0, kKeyboard = 1, kVoiceTranscript = 2 };

enum class WorkflowUserMessageDelivery : std::int32_t {
  kUnspecified = 0,
  kSteer = 1,
  kFollowUp = 2,
};

enum class LLMConversationControlAction : std::int32_t { kUnspecified = 0, kPause = 1 };

enum class CompactionReason : std::int32_t {
  kUnspecified = 0,
  kManual = 1,
  kThreshold = 2,
  kOverflow = 3,
};

enum class CompactionStatus : std::int32_t {
  kUnspecified = 0,
  kCompleted = 1,
  kFailed = 2,
  kAborted = 3,
};

enum class CompactionUnavailableReason : std::int32_t {
  kUnspecified = 0,
  kNotConfigured = 1,
  kInsufficientCompletedTurns = 2,
  kNothingBeforeRetainedTail = 3,
  kInProgress = 4,
  kLLMActive = 5,
};

}  // namespace entities
