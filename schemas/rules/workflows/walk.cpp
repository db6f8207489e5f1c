#include "schemas/rules/workflows/walk.h"

#include <fmt/format.h>

#include "base/go_format.h"
#include "base/text.h"
#include "schemas/rules/workflows/lookup.h"

namespace rules::workflows {

using ::workflows::v1::ExpectedOutput;
using ::workflows::v1::OutputItem;
using ::workflows::v1::Workflow;
using ::workflows::v1::WorkflowStep;

base::Result<const WorkflowStep*> FirstStep(const Workflow& workflow) {
  const WorkflowStep* step = FindStep(workflow, workflow.first_step_id());
  if (step == nullptr) return base::Fail(kNoCurrentStep, "No current step");
  return step;
}

const ExpectedOutput* SoleExpectedOutput(const WorkflowStep& step) {
  return step.expected_outputs_size() == 1 ? &step.expected_outputs(0) : nullptr;
}

bool NeedsChoosingTurn(const WorkflowStep& step) { return step.expected_outputs_size() >= 2; }

std::string NextStepId(const ExpectedOutput& output) {
  std::string next;
  for (const OutputItem& item : output.output_items()) {
    if (item.purpose() == ::workflows::v1::OUTPUT_ITEM_PURPOSE_NEXT_STEP) next = item.value();
  }
  return next;
}

base::Result<Transition> NextTransition(const Workflow& workflow, std::string_view next_step_id) {
  if (next_step_id == workflow.final_step_id()) {
    return Transition{Transition::Kind::kComplete, nullptr};
  }
  if (next_step_id == kUnavailableStep) {
    return base::Fail(kNextStepUnavailable, "Next step is unavailable");
  }
  const WorkflowStep* step = next_step_id.empty() ? nullptr : FindStep(workflow, next_step_id);
  if (step == nullptr) return base::Fail(kNoCurrentStep, "No current step");
  return Transition{Transition::Kind::kRunStep, step};
}

std::vector<const OutputItem*> DirectResponseItems(const ExpectedOutput& output) {
  std::vector<const OutputItem*> items;
  for (const OutputItem& item : output.output_items()) {
    if (item.purpose() == ::workflows::v1::OUTPUT_ITEM_PURPOSE_DIRECT_RESPONSE) {
      items.push_back(&item);
    }
  }
  return items;
}

std::vector<const OutputItem*> SetupItems(const WorkflowStep& step) {
  std::vector<const OutputItem*> items;
  for (const ExpectedOutput& output : step.expected_outputs()) {
    for (const OutputItem& item : output.output_items()) {
      if (item.purpose() == ::workflows::v1::OUTPUT_ITEM_PURPOSE_SETUP) items.push_back(&item);
    }
  }
  return items;
}

std::string CompletionNotice(std::string_view agent_name, std::string_view workflow_title) {
  return fmt::format("{} completed {}", agent_name, workflow_title);
}

std::string WaitingNotice(const WorkflowStep& step) {
  const std::string_view title = base::TrimSpace(step.user_input_title());
  if (!title.empty()) return std::string(title);
  return fmt::format("The step {} needs your input", base::Quote(step.title()));
}

}  // namespace rules::workflows
