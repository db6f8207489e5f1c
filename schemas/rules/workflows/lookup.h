#pragma once

#include <string_view>

#include "workflows/v1/workflows_types.pb.h"

namespace rules::workflows {

// Records of a workflow found by id. Each returns the first match in stored order, or nullptr.

const ::workflows::v1::WorkflowStep* FindStep(const ::workflows::v1::Workflow& workflow,
                                              std::string_view step_id);

const ::workflows::v1::ExpectedOutput* FindExpectedOutput(const ::workflows::v1::WorkflowStep& step,
                                                          std::string_view expected_output_id);

// The output item with `item_id` in any expected output of any step.
const ::workflows::v1::OutputItem* FindOutputItem(const ::workflows::v1::Workflow& workflow,
                                                  std::string_view item_id);
// The same item, to change in place.
::workflows::v1::OutputItem* FindMutableOutputItem(::workflows::v1::Workflow* workflow,
                                                   std::string_view item_id);

// The routine with `routine_id` in the workflow's `routines` (a routine run finds its routine so).
const ::routines::v1::Routine* FindRoutine(const ::workflows::v1::Workflow& workflow,
                                           std::string_view routine_id);

// The HTML template that draws `data_schema`, for a new HTML artifact that names it.
const ::workflows::v1::WorkflowHtmlTemplate* FindHtmlTemplate(
    const ::workflows::v1::Workflow& workflow, std::string_view data_schema);

}  // namespace rules::workflows
