#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "virir/internal/agents/handlers/incoming_message.h"
#include "virir/internal/entities/intents.h"
#include "virir/internal/entities/time.h"

// The session's inbox of messages from the user's devices and from other sessions: the ordered
// queue they wait in until a step takes them or a model call is steered with them, and the texts
// and turns made of what is taken.
namespace agents {

// The refusals of the queue.
inline constexpr char kSessionEndedBeforeDelivery[] =
    "The workflow session ended before this message was delivered";
inline constexpr char kMessageAlreadyQueued[] = "the message is already queued";
inline constexpr char kMessageQueueFull[] = "the message queue is full";

// The most messages the queue holds, and the most text and inline attachment data they hold
// together (an empty queue takes any one message). Attachments are normally stored as session
// media before they are queued, so only a failed store leaves bytes inline.
inline constexpr std::size_t kMaxQueuedUserMessages = 1000;
inline constexpr std::size_t kMaxQueuedUserMessageBytes = 64 * 1024 * 1024;

// One message waiting in the queue.
struct QueuedUserMessage {
  entities::WorkflowUserMessageIntent intent;
  entities::Time queuedAt;
};

// The queue (userMessagesMu, queuedUserMessages and userMessagesClosed). Every operation holds
// the queue's lock only for its own change; the lock is a leaf.
class UserInbox {
 public:
  UserInbox() = default;
  UserInbox(const UserInbox&) = delete;
  UserInbox& operator=(const UserInbox&) = delete;

  // Appends the message. Refuses with kSessionEndedBeforeDelivery once closed, with
  // kMessageAlreadyQueued when a message with the same command id waits, and with
  // kMessageQueueFull beyond the bounds.
  base::Result<void> Enqueue(entities::WorkflowUserMessageIntent intent, entities::Time now);
  // Takes messages in one pass, keeping the order of the rest. Steer-only: every steering
  // message. Otherwise: the first message and every later one from the same origin (both
  // absent, or both with the same history id).
  std::vector<entities::WorkflowUserMessageIntent> Take(bool steer_only);
  // Removes the first message with `command_id`; false when none waits.
  bool Cancel(std::string_view command_id);
  // Closes the queue for good and returns what waited, in order.
  std::vector<QueuedUserMessage> Close();
  bool Empty() const;
  // The published view of the queue, in order.
  std::vector<entities::WorkflowQueuedUserMessage> Snapshot() const;

 private:
  mutable std::mutex mu_;  // userMessagesMu
  std::vector<QueuedUserMessage> queue_;
  std::size_t bytes_ = 0;
  bool closed_ = false;
};

// The bytes a message holds in memory: its text, its parts' texts and inline attachment data.
std::size_t MessageBytes(const entities::WorkflowUserMessageIntent& intent);

// One turn made of the taken messages (at least one): the trimmed non-empty texts joined with
// "\n\n"; copies of every message's content parts in order (absent when none has content); user
// input; voice transcript only when every message is one, keyboard otherwise; the first
// message's origin.
handlers::IncomingMessage combinedUserMessage(
    const std::vector<entities::WorkflowUserMessageIntent>& messages);

// The text a model call is steered with: one "## User Message\n" block holding the user's
// trimmed non-empty texts joined with "\n\n", then one "## Session Message\n" block per message
// of another session (handlers::SessionMessageModelText), all joined with "\n\n".
std::string steerPromptText(const std::vector<entities::WorkflowUserMessageIntent>& messages);

}  // namespace agents
