#include "virir/internal/agents/user_inbox.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "virir/internal/agents/handlers/handler.h"
#include "virir/internal/agents/handlers/incoming_message.h"

namespace agents {
namespace {

using entities::WorkflowUserMessageIntent;

bool SameOrigin(const entities::SessionPeer* a, const entities::SessionPeer* b) {
  if (a == nullptr || b == nullptr) return a == b;
  return a->HistoryID == b->HistoryID;
}

std::string JoinBlocks(const std::vector<std::string>& parts) {
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) joined += "\n\n";
    joined += parts[i];
  }
  return joined;
}

std::uint32_t AttachmentCount(const entities::MultimodalContent* content) {
  if (content == nullptr) return 0;
  std::uint32_t count = 0;
  for (const auto& part : content->Parts) {
    if (part && part->Attachment) ++count;
  }
  return count;
}

}  // namespace

std::size_t MessageBytes(const WorkflowUserMessageIntent& intent) {
  return handlers::MessageBytes(intent.Text, intent.MultimodalContent.get());
}

base::Result<void> UserInbox::Enqueue(WorkflowUserMessageIntent intent, entities::Time now) {
  const std::size_t bytes = MessageBytes(intent);
  std::lock_guard lock(mu_);
  if (closed_) return base::Fail(kSessionEndedBeforeDelivery);
  for (const auto& entry : queue_) {
    if (entry.intent.CommandID == intent.CommandID) return base::Fail(kMessageAlreadyQueued);
  }
  if (queue_.size() >= kMaxQueuedUserMessages ||
      (!queue_.empty() &&
       bytes > kMaxQueuedUserMessageBytes - std::min(bytes_, kMaxQueuedUserMessageBytes))) {
    return base::Fail(kMessageQueueFull);
  }
  bytes_ += bytes;
  queue_.push_back({std::move(intent), now});
  return {};
}

std::vector<WorkflowUserMessageIntent> UserInbox::Take(bool steer_only) {
  std::vector<WorkflowUserMessageIntent> taken;
  std::lock_guard lock(mu_);
  std::vector<QueuedUserMessage> kept;
  const entities::SessionPeer* first_origin = nullptr;
  for (auto& entry : queue_) {
    bool take;
    if (steer_only) {
      take = entry.intent.Delivery == entities::WorkflowUserMessageDelivery::kSteer;
    } else if (taken.empty()) {
      take = true;
      first_origin = entry.intent.Origin.get();
    } else {
      take = SameOrigin(first_origin, entry.intent.Origin.get());
    }
    if (take) {
      bytes_ -= std::min(bytes_, MessageBytes(entry.intent));
      taken.push_back(std::move(entry.intent));
    } else {
      kept.push_back(std::move(entry));
    }
  }
  queue_ = std::move(kept);
  return taken;
}

bool UserInbox::Cancel(std::string_view command_id) {
  std::lock_guard lock(mu_);
  auto it = std::find_if(queue_.begin(), queue_.end(),
                         [&](const auto& entry) { return entry.intent.CommandID == command_id; });
  if (it == queue_.end()) return false;
  bytes_ -= std::min(bytes_, MessageBytes(it->intent));
  queue_.erase(it);
  return true;
}

std::vector<QueuedUserMessage> UserInbox::Close() {
  std::lock_guard lock(mu_);
  closed_ = true;
  bytes_ = 0;
  return std::exchange(queue_, {});
}

bool UserInbox::Empty() const {
  std::lock_guard lock(mu_);
  return queue_.empty();
}

std::vector<entities::WorkflowQueuedUserMessage> UserInbox::Snapshot() const {
  std::lock_guard lock(mu_);
  std::vector<entities::WorkflowQueuedUserMessage> snapshot;
  snapshot.reserve(queue_.size());
  for (const auto& entry : queue_) {
    entities::WorkflowQueuedUserMessage view;
    view.CommandID = entry.intent.CommandID;
    view.Text = entry.intent.Text;
    view.Source = entry.intent.Source;
    view.Delivery = entry.intent.Delivery;
    view.AttachmentCount = AttachmentCount(entry.intent.MultimodalContent.get());
    view.QueuedAt = entry.queuedAt;
    view.Origin = entry.intent.Origin;
    snapshot.push_back(std::move(view));
  }
  return snapshot;
}

handlers::IncomingMessage combinedUserMessage(
    const std::vector<WorkflowUserMessageIntent>& messages) {
  handlers::IncomingMessage combined;
  combined.UserFeedbackType = entities::UserFeedbackType::kUserInput;
  combined.IsInternal = false;
  bool all_voice = !messages.empty();
  for (const auto& message : messages) {
    std::string_view text = base::TrimSpace(message.Text);
    if (!text.empty()) {
      if (!combined.Text.empty()) combined.Text += "\n\n";
      combined.Text += text;
    }
    if (message.MultimodalContent) {
      if (!combined.MultimodalContent) {
        combined.MultimodalContent = std::make_shared<entities::MultimodalContent>();
      }
      for (const auto& part : message.MultimodalContent->Parts) {
        combined.MultimodalContent->Parts.push_back(entities::ContentPart::Clone(part.get()));
      }
    }
    if (message.Source != entities::UserInputSource::kVoiceTranscript) all_voice = false;
  }
  combined.UserInputSource = all_voice ? entities::UserInputSource::kVoiceTranscript
                                       : entities::UserInputSource::kKeyboard;
  if (!messages.empty()) combined.Origin = messages.front().Origin;
  return combined;
}

std::string steerPromptText(const std::vector<WorkflowUserMessageIntent>& messages) {
  std::vector<std::string> user_texts;
  std::vector<std::string> session_blocks;
  for (const auto& message : messages) {
    std::string_view text = base::TrimSpace(message.Text);
    if (message.Origin) {
      session_blocks.push_back("## Session Message\n" +
                               handlers::SessionMessageModelText(message.Origin.get(), text));
    } else if (!text.empty()) {
      user_texts.emplace_back(text);
    }
  }
  std::vector<std::string> blocks;
  if (!user_texts.empty()) blocks.push_back("## User Message\n" + JoinBlocks(user_texts));
  for (auto& block : session_blocks) blocks.push_back(std::move(block));
  return JoinBlocks(blocks);
}

}  // namespace agents
