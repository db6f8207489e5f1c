#include "app/core/assistant_session_service.h"

#include <utility>

#include "app/core/dependencies.h"
#include "app/core/main_queue.h"
#include "app/core/voice_input_transform_service.h"
#include "platform/scheduler/scheduler.h"

namespace core {

struct AssistantSessionService::Wait {
  Workflow workflow;
  SessionCallback done;
  Subscription subscription;
  platform::scheduler::Scheduler::TimerId timer = 0;
  bool finished = false;
};

AssistantSessionService::AssistantSessionService(Dependencies& dependencies)
    : AssistantSessionService(dependencies, Options()) {}

AssistantSessionService::AssistantSessionService(Dependencies& dependencies, Options options)
    : dependencies_(dependencies),
      options_(std::move(options)),
      alive_(std::make_shared<bool>(true)) {}

AssistantSessionService::~AssistantSessionService() {
  *alive_ = false;
  for (auto& weak : waits_) {
    if (auto wait = weak.lock()) {
      wait->finished = true;
      if (wait->timer != 0) dependencies_.scheduler.Cancel(wait->timer);
      wait->subscription.Cancel();
    }
  }
}

std::optional<AssistantSessionService::Session> AssistantSessionService::session() const {
  if (options_.session) return options_.session();
  // The session context does not hold these services yet.
  if (dependencies_.sessionContext() == nullptr) return std::nullopt;
  return Session{};
}

std::optional<Workflow> AssistantSessionService::assistantWorkflow() const {
  const auto current = session();
  if (!current || current->workflowService == nullptr) return std::nullopt;
  for (const auto& workflow : current->workflowService->workflows()) {
    if (workflow.assistant) return workflow;
  }
  return std::nullopt;
}

std::optional<WorkingVirir> AssistantSessionService::findSession(
    const Workflow& workflow, const std::vector<WorkingVirir>& sessions) {
  for (const auto& session : sessions) {
    if (session.workflowId && *session.workflowId == workflow.id) return session;
  }
  return std::nullopt;
}

void AssistantSessionService::transformTranscript(
    std::string transcript, std::function<void(base::Result<std::string>)> done) {
  std::weak_ptr<bool> alive = alive_;
  auto unavailable = [this, alive, &done] {
    dependencies_.main.Post([alive, done = std::move(done)] {
      if (!alive.expired()) done(std::unexpected(VoiceTransformUnavailable()));
    });
  };
  auto workflow = assistantWorkflow();
  if (!workflow || !workflow->usesInputTransform()) return unavailable();
  const auto current = session();
  if (!current || current->voiceInputTransformService == nullptr) return unavailable();

  ensureSession(*workflow, [this, alive, workflow = *workflow, transcript = std::move(transcript),
                            done = std::move(done)](std::optional<WorkingVirir> running) mutable {
    if (alive.expired()) return;
    const auto current = session();
    if (!running || !current || current->voiceInputTransformService == nullptr) {
      done(std::unexpected(VoiceTransformUnavailable()));
      return;
    }
    pubsub::v1::VoiceInputTransformRequestIntent request;
    if (running->status.kind == WorkingVirirStatus::Kind::waitingForUserInput) {
      request.set_workflow_id(running->status.waitingStep.workflow_id());
      request.set_step_id(running->status.waitingStep.step_id());
    } else {
      request.set_workflow_id(workflow.id);
    }
    request.set_history_id(running->historyId);
    request.set_transcript(std::move(transcript));
    request.set_target_virir_channel_user_id(running->channelUser.id);
    current->voiceInputTransformService->transformTranscript(std::move(request), std::move(done));
  });
}

void AssistantSessionService::ensureSession(const Workflow& workflow, SessionCallback done) {
  std::weak_ptr<bool> alive = alive_;
  auto answer = [this, alive](SessionCallback done, std::optional<WorkingVirir> result) {
    dependencies_.main.Post([alive, done = std::move(done), result = std::move(result)] {
      if (!alive.expired()) done(result);
    });
  };
  const auto current = session();
  if (!current || current->workVirirService == nullptr) return answer(std::move(done), {});
  if (auto running = findSession(workflow, current->workVirirService->workingAgents())) {
    return answer(std::move(done), std::move(running));
  }
  if (startingSession_) {
    startingSession_->push_back(std::move(done));
    return;
  }
  if (!onStartSession || !onStartSession(workflow)) return answer(std::move(done), {});
  startingSession_.emplace();
  startingSession_->push_back(std::move(done));
  waitForSession(workflow, current->workVirirService->agentsPipeline,
                 [this, alive](std::optional<WorkingVirir> result) {
                   if (alive.expired()) return;
                   auto waiters = std::move(*startingSession_);
                   startingSession_.reset();
                   for (auto& waiter : waiters) waiter(result);
                 });
}

void AssistantSessionService::waitForSession(const Workflow& workflow,
                                             CurrentValue<std::vector<WorkingVirir>>& publisher,
                                             SessionCallback done) {
  auto wait = std::make_shared<Wait>();
  wait->workflow = workflow;
  wait->done = std::move(done);
  std::weak_ptr<bool> alive = alive_;
  auto* main = &dependencies_.main;
  auto* scheduler = &dependencies_.scheduler;
  // Resumes the caller a single time, after the current main-thread work.
  auto finish = [alive, main, scheduler](const std::shared_ptr<Wait>& wait,
                                         std::optional<WorkingVirir> result) {
    if (wait->finished) return;
    wait->finished = true;
    if (wait->timer != 0) scheduler->Cancel(wait->timer);
    wait->subscription.Cancel();
    main->Post([alive, done = std::move(wait->done), result = std::move(result)] {
      if (!alive.expired()) done(result);
    });
  };
  std::weak_ptr<Wait> weak = wait;
  // The timer owns the wait until it fires or is cancelled.
  wait->timer = scheduler->After(kSessionWaitTimeout, [wait, finish] {
    wait->timer = 0;
    finish(wait, std::nullopt);
  });
  auto subscription =
      publisher.Subscribe([weak, finish](const std::vector<WorkingVirir>& sessions) {
        auto wait = weak.lock();
        if (!wait || wait->finished) return;
        if (auto found = findSession(wait->workflow, sessions)) finish(wait, std::move(found));
      });
  std::erase_if(waits_, [](const std::weak_ptr<Wait>& w) { return w.expired(); });
  if (wait->finished) {
    subscription.Cancel();
  } else {
    wait->subscription = std::move(subscription);
    waits_.push_back(wait);
  }
}

}  // namespace core
