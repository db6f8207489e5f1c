#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace voice {

// What a voice-input transform works from: the raw transcript and how to rewrite it.
struct TransformRequest {
  std::string Transcript;
  std::string Instructions;
  entities::ModelParams Params;
  std::string InstructionDocumentID;
  std::string RepoKey;
  std::vector<entities::ChatMessage> Messages;
  std::vector<std::string> Corrections;
};

// The text every transform fails with until the voice-input runtime is built into this
// program.
inline constexpr char kVoiceInputUnavailable[] = "voice input is unavailable in this build";

// Rewrites a voice transcript with a model. Until the runtime is built into this program it has
// no model: Transform fails with kVoiceInputUnavailable and Prepare does nothing.
class Runtime {
 public:
  base::Result<std::string> Transform(const base::Context&, const TransformRequest&) {
    return base::Fail(kVoiceInputUnavailable);
  }
  base::Result<void> Prepare(const base::Context&, const TransformRequest&) { return {}; }
};

}  // namespace voice
