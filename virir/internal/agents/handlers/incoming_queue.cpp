#include "virir/internal/agents/handlers/incoming_queue.h"

#include <utility>

namespace handlers {

std::size_t MessageBytes(std::string_view text, const entities::MultimodalContent* content) {
  std::size_t bytes = text.size();
  if (content) {
    for (const auto& part : content->Parts) {
      if (!part) continue;
      bytes += part->Text.size();
      if (part->Attachment && part->Attachment->InlineData) {
        bytes += part->Attachment->InlineData->Data.size();
      }
    }
  }
  return bytes;
}

std::size_t MessageBytes(const IncomingMessage& message) {
  return MessageBytes(message.Text, message.MultimodalContent.get());
}

bool IncomingQueue::TryPush(IncomingMessage message) {
  std::size_t bytes = MessageBytes(message);
  {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= capacity_) return false;
    if (!entries_.empty() && bytes > byte_capacity_ - std::min(bytes_, byte_capacity_)) {
      return false;
    }
    entries_.push_back({std::move(message), bytes});
    bytes_ += bytes;
  }
  watchers_.NotifyAll();
  return true;
}

std::optional<IncomingMessage> IncomingQueue::TryPop() {
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return std::nullopt;
  Entry entry = std::move(entries_.front());
  entries_.pop_front();
  bytes_ -= entry.bytes;
  return std::move(entry.message);
}

std::optional<IncomingMessage> IncomingQueue::Pop(const base::Context& ctx) {
  auto waker = std::make_shared<Waker>();
  watchers_.Add(waker);
  std::optional<IncomingMessage> message;
  while (true) {
    std::uint64_t seen = waker->Seq();
    message = TryPop();
    if (message || !waker->WaitPast(ctx, seen)) break;
  }
  watchers_.Remove(waker);
  return message;
}

std::size_t IncomingQueue::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace handlers
