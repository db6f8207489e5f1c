#include "virir/internal/agents/stream_batcher.h"

#include <utility>

#include "pubsub/v1/pubsub_types.pb.h"

namespace agents {

LLMStreamBatcher::LLMStreamBatcher(const base::Context& ctx, std::string workflow_id,
                                   std::string step_id, std::string conversation_id,
                                   StreamPublish publish)
    : ctx_(ctx),
      workflow_id_(std::move(workflow_id)),
      step_id_(std::move(step_id)),
      conversation_id_(std::move(conversation_id)),
      publish_(std::move(publish)),
      tasks_(ctx) {}

LLMStreamBatcher::~LLMStreamBatcher() {
  {
    std::lock_guard lock(state_mutex_);
    finished_ = true;
    timer_.Stop();
  }
  tasks_.Cancel();
  tasks_.Wait();
}

void LLMStreamBatcher::OnDelta(const providers::StreamDelta& delta) {
  std::lock_guard lock(state_mutex_);
  if (finished_) return;
  switch (delta.Type) {
    case providers::StreamDeltaType::Text:
      text_ += delta.Text;
      break;
    case providers::StreamDeltaType::Thinking:
      thinking_ += delta.Text;
      break;
    case providers::StreamDeltaType::HostedTool:
      if (delta.HostedTool) {
        const providers::HostedToolActivity& update = *delta.HostedTool;
        providers::HostedToolActivity* known = nullptr;
        for (auto& activity : tools_) {
          if (activity.ID == update.ID) {
            known = &activity;
            break;
          }
        }
        if (known == nullptr) {
          tools_.push_back(update);
        } else {
          known->Kind = update.Kind;
          if (!update.Query.empty()) known->Query = update.Query;
          if (!update.URL.empty()) known->URL = update.URL;
          known->Completed = known->Completed || update.Completed;
        }
      }
      tools_changed_ = true;
      break;
    default:
      break;
  }
  if (timer_pending_) return;
  base::Clock::Duration delay = base::Clock::Duration::zero();
  if (last_publication_) {
    delay = kStreamPublishInterval - (ctx_.clock().Now() - *last_publication_);
    if (delay < base::Clock::Duration::zero()) delay = base::Clock::Duration::zero();
  }
  timer_pending_ = true;
  timer_ = base::Timer::Start(tasks_, ctx_, delay, [this] { Flush(); });
  // Without a thread for the timer, what is buffered waits for the next delta or Finish.
  if (!timer_.Started()) timer_pending_ = false;
}

void LLMStreamBatcher::Finish() {
  {
    std::lock_guard lock(state_mutex_);
    finished_ = true;
    timer_.Stop();
  }
  Flush();
}

void LLMStreamBatcher::Flush() {
  std::lock_guard publication(publish_mutex_);
  pubsub::v1::StepLLMStreamingIntent intent;
  {
    std::lock_guard lock(state_mutex_);
    timer_pending_ = false;
    if (text_.size() == sent_text_size_ && thinking_.size() == sent_thinking_size_ &&
        !tools_changed_) {
      return;
    }
    last_publication_ = ctx_.clock().Now();
    sent_text_size_ = text_.size();
    sent_thinking_size_ = thinking_.size();
    tools_changed_ = false;
    intent.set_workflow_id(workflow_id_);
    intent.set_step_id(step_id_);
    intent.set_conversation_id(conversation_id_);
    intent.set_streaming_text(text_);
    intent.set_streaming_thinking(thinking_);
    for (const auto& activity : tools_) {
      auto* copy = intent.add_hosted_tool_activities();
      copy->set_id(activity.ID);
      copy->set_kind(static_cast<pubsub::v1::LLMHostedToolActivityKind>(activity.Kind));
      copy->set_query(activity.Query);
      copy->set_url(activity.URL);
      copy->set_completed(activity.Completed);
    }
  }
  if (publish_) publish_(intent);
}

StreamingCallbacks MakeStreamingDeltaCallback(const base::Context& ctx, std::string workflow_id,
                                              std::string step_id, std::string conversation_id,
                                              StreamPublish publish) {
  auto batcher = std::make_shared<LLMStreamBatcher>(ctx, std::move(workflow_id), std::move(step_id),
                                                    std::move(conversation_id), std::move(publish));
  return StreamingCallbacks{
      .on_delta = [batcher](const providers::StreamDelta& delta) { batcher->OnDelta(delta); },
      .finish = [batcher] { batcher->Finish(); },
  };
}

}  // namespace agents
