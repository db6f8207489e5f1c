#pragma once

#include <memory>
#include <string_view>

#include "virir/internal/voice/target.h"

namespace entities {
struct VoiceResponseConfig;
}  // namespace entities

namespace voice {

// A spoken response that is played while its text is still being written.
class LiveStream {
 public:
  void Push(std::string_view) {}
  void Finish(std::string_view) {}
  void Cancel() {}
};

// Speaks the session's replies. Until speech synthesis is built into this program, a session
// has no voice: nothing is scheduled, nothing is pending, Wait returns at once and no stream
// starts.
class Responder {
 public:
  void Schedule(const entities::VoiceResponseConfig*, std::string_view, const Target&) {}
  // Whether an answer for the target was pending and is now finished: never, without a voice.
  bool Finish(const Target&) { return false; }
  void Wait() {}
  // A live stream, or none when streaming is not possible: always none without a voice.
  std::shared_ptr<LiveStream> StartStream(const Target&, const entities::VoiceResponseConfig*) {
    return nullptr;
  }
};

}  // namespace voice
