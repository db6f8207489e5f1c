#pragma once

// What the LLM manager asks of the session it serves (the workflow session's agent, the voice
// runtime's session object).

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "virir/internal/entities/conversation.h"

namespace llms {

class LLMSessionInfo {
 public:
  virtual ~LLMSessionInfo() = default;

  // The history under which a conversation's earlier messages are saved; may be empty.
  virtual std::string GetCurrentHistoryId() const = 0;
  // The working directory of the model back-ends that run on this computer; may be empty.
  virtual std::string GetLLMWorkingDirectory() const = 0;
  // A copy of the current step's messages, taken under the session's own lock, so that a
  // request reads a list no other thread changes.
  virtual std::vector<entities::ChatMessage> GetSessionStepMessages() const = 0;
  // Adds messages that a model back-end produced to the end of the current step's messages.
  virtual void AppendSessionStepMessages(std::vector<entities::ChatMessage> messages) = 0;
  // A file to delete when the session cleans up; "temporary path must be absolute" for a
  // relative path.
  virtual base::Result<void> RegisterTemporaryPath(std::string_view path) = 0;
};

}  // namespace llms
