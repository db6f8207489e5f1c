#pragma once

#include <functional>
#include <string>

#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"

namespace core {

// How a transform of a dictated transcript can fail; each error's text is the user's message.
// `failed` carries the agent's own message.
inline constexpr base::ErrorKind kVoiceTransformFailed{"voice transform failed"};
inline constexpr base::ErrorKind kVoiceTransformUnavailable{"voice transform unavailable"};
inline constexpr base::ErrorKind kVoiceTransformTimeout{"voice transform timed out"};

inline constexpr std::string_view kVoiceTransformUnavailableMessage =
    "Voice transcript transform is unavailable.";
inline constexpr std::string_view kVoiceTransformTimeoutMessage =
    "Voice transcript transform timed out.";

inline base::Error VoiceTransformUnavailable() {
  return base::Error(kVoiceTransformUnavailable, std::string(kVoiceTransformUnavailableMessage));
}

// Sends a transcript to a running agent to be rewritten. Main thread.
class VoiceInputTransformService {
 public:
  virtual ~VoiceInputTransformService() = default;
  // Sets a new request id, publishes the request to its target agent and waits for the
  // matching result. Fails `unavailable` without a signed-in user, a live channel, a target
  // agent or a history id. `done` runs once on the main thread.
  virtual void transformTranscript(pubsub::v1::VoiceInputTransformRequestIntent request,
                                   std::function<void(base::Result<std::string>)> done) = 0;
};

}  // namespace core
