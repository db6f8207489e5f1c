#include "schemas/rules/routines/runs.h"

#include <fmt/format.h>

#include "base/text.h"
#include "base/utf8.h"
#include "schemas/rules/workflows/lookup.h"

namespace rules::routines {

using ::routines::v1::RoutineRunState;

::routines::v1::RoutineMode EffectiveMode(const ::routines::v1::Routine& routine) {
  return routine.mode() == ::routines::v1::ROUTINE_MODE_UNSPECIFIED
             ? ::routines::v1::ROUTINE_MODE_REPLY
             : routine.mode();
}

bool IsFinalState(RoutineRunState state) {
  switch (state) {
    case ::routines::v1::ROUTINE_RUN_STATE_FINISHED:
    case ::routines::v1::ROUTINE_RUN_STATE_FAILED:
    case ::routines::v1::ROUTINE_RUN_STATE_MISSED:
    case ::routines::v1::ROUTINE_RUN_STATE_SKIPPED:
    case ::routines::v1::ROUTINE_RUN_STATE_STOPPED:
      return true;
    default:
      return false;
  }
}

base::Result<const ::routines::v1::Routine*> CheckRoutineRun(
    const ::workflows::v1::Workflow& workflow, std::string_view routine_id,
    const DocumentReader& read) {
  const ::routines::v1::Routine* routine =
      routine_id.empty() ? nullptr : workflows::FindRoutine(workflow, routine_id);
  if (routine == nullptr) return base::Fail("The routine was removed from the workflow");
  if (base::IsBlank(routine->start_message())) {
    return base::Fail("The routine has no start message");
  }
  const auto* first = workflows::FindStep(workflow, workflow.first_step_id());
  if (first == nullptr || !first->need_user_input()) {
    return base::Fail(
        "The workflow's first step does not take a message, so it cannot run a routine");
  }
  if (!routine->instructions_document_id().empty()) {
    auto content = read(routine->instructions_document_id());
    if (!content) {
      return std::unexpected(
          content.error().Wrap("The routine's instructions document could not be read"));
    }
    if (base::IsBlank(*content)) {
      return base::Fail("The routine's instructions document is empty or was removed");
    }
  }
  return routine;
}

std::string RunFailureMessage(std::string_view reason) {
  std::string_view line = reason.substr(0, reason.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return base::CutWithEllipsis(line, 200);
}

std::string StartFailureMessage(std::string_view error_text) {
  return std::string(base::FirstCodePoints(error_text, 200));
}

std::optional<RoutineRunState> RunStateReporter::Next(RoutineRunState state) {
  if (ended() || state == last_ || state == ::routines::v1::ROUTINE_RUN_STATE_UNSPECIFIED) {
    return std::nullopt;
  }
  last_ = state;
  return state;
}

std::string ReportFailedNotice(std::string_view run_id, RoutineRunState state,
                               std::string_view error_text) {
  return fmt::format("Failed to report routine run {} as {}: {}", run_id,
                     ::routines::v1::RoutineRunState_Name(state), error_text);
}

base::Result<void> RunAlertGate::Check(bool run_ended) const {
  if (thread_id_) {
    return base::Fail(fmt::format(
        "this run already posted its alert (inbox thread {}); a run posts one alert", *thread_id_));
  }
  if (run_ended) return base::Fail("the routine run has ended");
  return {};
}

}  // namespace rules::routines
