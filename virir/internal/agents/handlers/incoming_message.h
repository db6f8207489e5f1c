#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/content.h"
#include "virir/internal/entities/intent_kinds.h"

namespace handlers {

// One user turn handed to a waiting step.
struct IncomingMessage {
  std::string Text;
  // Not an answer from the user: the step body does not publish it as user feedback, and a
  // question waiting for the user sets it aside.
  bool IsInternal = false;
  entities::Ref<entities::MultimodalContent> MultimodalContent;
  entities::UserFeedbackType UserFeedbackType = entities::UserFeedbackType::kUnspecified;
  entities::UserInputSource UserInputSource = entities::UserInputSource::kUnspecified;
  std::vector<std::string> ToolItemIDs;  // history item ids of the tool calls it refers to
  entities::Ref<entities::SessionPeer>
      Origin;  // the sending session, for another session's message
};

// The bytes a turn holds in memory that count against the incoming queue's byte bound: its text,
// the texts of its parts and the inline data of its attachments.
std::size_t MessageBytes(const IncomingMessage& message);
// The same for a text and its content: shared by every queue of user turns.
std::size_t MessageBytes(std::string_view text, const entities::MultimodalContent* content);

}  // namespace handlers
