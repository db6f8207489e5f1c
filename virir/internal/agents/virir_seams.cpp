// The session's side of features this program does not have yet: each answers as a session
// without them.
#include <string>
#include <vector>

#include "virir/internal/agents/virir.h"

namespace agents {

void Virir::clearSetupStatus() {}

void Virir::beginSetupStatus(const std::string&, const entities::WorkflowStep&,
                             const std::vector<entities::SetupRequirement>&,
                             const entities::OutputItem&) {}

void Virir::updateSetupStatus(const entities::PromptResult&) {}

void Virir::watchSetupJobs(const base::Context&, const std::string&, const std::string&) {}

void Virir::recheckSetup() {}

void Virir::answerSetupQuestion() {}

Virir::RoutineReply Virir::routineRunReply(const entities::PromptResult&) {
  return RoutineReply::kNone;
}

entities::PromptResult Virir::idleReplyReminder(const entities::PromptResult& result) {
  return result;
}

void Virir::scheduleWorkflowVoiceResponse(const entities::Ref<entities::VoiceResponseConfig>&,
                                          const std::string&, const std::string&,
                                          const std::string&) {}

}  // namespace agents
