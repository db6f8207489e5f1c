#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "workflows/v1/workflows_types.pb.h"

namespace rules::workflows {

// How the agent walks a workflow: the first step, the expected output chosen for a step, the
// items it runs, and where it goes next.

// The next-step value that ends the session with an error.
inline constexpr std::string_view kUnavailableStep = "unavailable";

// The session cannot go on: the first or the chosen next step does not exist.
inline constexpr base::ErrorKind kNoCurrentStep{"No current step"};
// The chosen next step is "unavailable".
inline constexpr base::ErrorKind kNextStepUnavailable{"Next step is unavailable"};

// The step whose id equals the workflow's `first_step_id`, or the error "No current step".
base::Result<const ::workflows::v1::WorkflowStep*> FirstStep(
    const ::workflows::v1::Workflow& workflow);

// The expected output that a step takes without a choosing LLM turn: its only one when it has
// exactly one, else nullptr (with two or more a model chooses by id; with none there is nothing
// to run and no next step).
const ::workflows::v1::ExpectedOutput* SoleExpectedOutput(
    const ::workflows::v1::WorkflowStep& step);

// True when choosing the step's expected output needs an LLM turn (two or more outputs).
bool NeedsChoosingTurn(const ::workflows::v1::WorkflowStep& step);

// The next step named by an expected output: the `value` of its last next-step item, or empty
// when it has none.
std::string NextStepId(const ::workflows::v1::ExpectedOutput& output);

// Where the session goes after a step.
struct Transition {
  enum class Kind {
    kRunStep,   // run `step`
    kComplete,  // the session is complete; the final step itself is not run
  };
  Kind kind = Kind::kComplete;
  const ::workflows::v1::WorkflowStep* step = nullptr;
};

// The transition for `next_step_id`: complete when it equals `final_step_id` (both empty
// included); the error "Next step is unavailable" for "unavailable"; the step with that id; or
// the error "No current step" when no step has it.
base::Result<Transition> NextTransition(const ::workflows::v1::Workflow& workflow,
                                        std::string_view next_step_id);

// The direct-response items of an expected output, in stored order: the LLM turns that answer.
std::vector<const ::workflows::v1::OutputItem*> DirectResponseItems(
    const ::workflows::v1::ExpectedOutput& output);

// The set-up items of every expected output of a step, in stored order: they run when the step
// starts, whichever output is chosen later.
std::vector<const ::workflows::v1::OutputItem*> SetupItems(
    const ::workflows::v1::WorkflowStep& step);

// The session notification of a completed session: "<agent> completed <workflow title>".
std::string CompletionNotice(std::string_view agent_name, std::string_view workflow_title);

// The notice shown while a step waits for input: its trimmed `user_input_title`, or
// "The step %q needs your input" with the step's title when that is blank.
std::string WaitingNotice(const ::workflows::v1::WorkflowStep& step);

}  // namespace rules::workflows
