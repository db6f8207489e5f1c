#pragma once

#include <string>

namespace pubsub::v1 {
class VoiceResponseTarget;
}  // namespace pubsub::v1

namespace voice {

// What a spoken response answers: a history item or a stream of the session. The session's
// voice responses implement it.
class Target {
 public:
  virtual ~Target() = default;
  // Identifies the answer: one pending response per key.
  virtual std::string Key() const = 0;
  // The target as the channel names it.
  virtual pubsub::v1::VoiceResponseTarget Proto() const = 0;
  // Streams with the same queue key play one after another.
  virtual std::string QueueKey() const = 0;
};

}  // namespace voice
