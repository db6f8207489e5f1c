#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/publisher.h"
#include "app/core/work_virir_service.h"
#include "app/core/workflow_service.h"
#include "base/error.h"

namespace core {

class Dependencies;
class VoiceInputTransformService;

// Runs the account's assistant workflow to rewrite dictated transcripts: finds the assistant
// workflow, makes sure a session of it runs somewhere in the account (starting one and waiting
// for it when none does), and sends the transcript to that session. Main thread; one per
// signed-in session.
class AssistantSessionService {
 public:
  // What the service uses of the signed-in session; any part may be absent.
  struct Session {
    WorkflowService* workflowService = nullptr;
    WorkVirirService* workVirirService = nullptr;
    VoiceInputTransformService* voiceInputTransformService = nullptr;
  };
  struct Options {
    // The session, or nothing without one. Absent: dependencies → app context → session
    // context.
    std::function<std::optional<Session>()> session;
  };
  using SessionCallback = std::function<void(std::optional<WorkingVirir>)>;

  // How long a started session may take to show up among the running sessions.
  static constexpr std::chrono::seconds kSessionWaitTimeout{45};

  explicit AssistantSessionService(Dependencies& dependencies);
  AssistantSessionService(Dependencies& dependencies, Options options);
  ~AssistantSessionService();

  AssistantSessionService(const AssistantSessionService&) = delete;
  AssistantSessionService& operator=(const AssistantSessionService&) = delete;

  // Asks the session coordinator to start a session of a workflow; true when one was started.
  // Installed by the coordinator.
  std::function<bool(const Workflow&)> onStartSession;

  // The transcript rewritten by the assistant's session. Fails with the voice-transform errors:
  // unavailable when there is no assistant workflow with an input transform, no transform
  // service or no session; the transform's own errors unchanged. `done` runs once on the main
  // thread.
  void transformTranscript(std::string transcript,
                           std::function<void(base::Result<std::string>)> done);
  // The first workflow of the list that is flagged as the assistant.
  std::optional<Workflow> assistantWorkflow() const;
  // The workflow's running session, starting one when none runs; concurrent callers share one
  // start.
  void ensureSession(const Workflow& workflow, SessionCallback done);
  // The workflow's session as soon as `publisher` lists it, or nothing after
  // kSessionWaitTimeout.
  void waitForSession(const Workflow& workflow, CurrentValue<std::vector<WorkingVirir>>& publisher,
                      SessionCallback done);
  // The first running session of the workflow (one whose workflow id is present and equal).
  static std::optional<WorkingVirir> findSession(const Workflow& workflow,
                                                 const std::vector<WorkingVirir>& sessions);

 private:
  struct Wait;
  std::optional<Session> session() const;

  Dependencies& dependencies_;
  Options options_;
  std::shared_ptr<bool> alive_;
  // The callers waiting for the start in progress, when one is.
  std::optional<std::vector<SessionCallback>> startingSession_;
  std::vector<std::weak_ptr<Wait>> waits_;
};

}  // namespace core
