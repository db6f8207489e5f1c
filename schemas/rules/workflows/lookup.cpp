#include "schemas/rules/workflows/lookup.h"

namespace rules::workflows {

using ::workflows::v1::ExpectedOutput;
using ::workflows::v1::OutputItem;
using ::workflows::v1::Workflow;
using ::workflows::v1::WorkflowHtmlTemplate;
using ::workflows::v1::WorkflowStep;

const WorkflowStep* FindStep(const Workflow& workflow, std::string_view step_id) {
  for (const WorkflowStep& step : workflow.steps()) {
    if (step.id() == step_id) return &step;
  }
  return nullptr;
}

const ExpectedOutput* FindExpectedOutput(const WorkflowStep& step,
                                         std::string_view expected_output_id) {
  for (const ExpectedOutput& output : step.expected_outputs()) {
    if (output.id() == expected_output_id) return &output;
  }
  return nullptr;
}

const OutputItem* FindOutputItem(const Workflow& workflow, std::string_view item_id) {
  for (const WorkflowStep& step : workflow.steps()) {
    for (const ExpectedOutput& output : step.expected_outputs()) {
      for (const OutputItem& item : output.output_items()) {
        if (item.id() == item_id) return &item;
      }
    }
  }
  return nullptr;
}

OutputItem* FindMutableOutputItem(Workflow* workflow, std::string_view item_id) {
  // The item belongs to `workflow`, which the caller may change.
  return const_cast<OutputItem*>(FindOutputItem(*workflow, item_id));
}

const ::routines::v1::Routine* FindRoutine(const Workflow& workflow, std::string_view routine_id) {
  for (const auto& routine : workflow.routines()) {
    if (routine.id() == routine_id) return &routine;
  }
  return nullptr;
}

const WorkflowHtmlTemplate* FindHtmlTemplate(const Workflow& workflow,
                                             std::string_view data_schema) {
  for (const WorkflowHtmlTemplate& html_template : workflow.html_templates()) {
    if (html_template.data_schema() == data_schema) return &html_template;
  }
  return nullptr;
}

}  // namespace rules::workflows
