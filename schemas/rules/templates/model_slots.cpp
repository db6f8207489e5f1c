#include "schemas/rules/templates/model_slots.h"

#include <fmt/format.h>

#include "base/go_format.h"
#include "schemas/rules/workflows/lookup.h"
#include "schemas/rules/workflows/model_choice.h"

namespace rules::templates {

using ::templates::v1::ModelSlot;
using ::workflows::v1::Workflow;
using ::workflows::v1::WorkflowStep;

namespace {

WorkflowStep* MutableStep(Workflow* workflow, const std::string& id) {
  for (WorkflowStep& step : *workflow->mutable_steps()) {
    if (step.id() == id) return &step;
  }
  return nullptr;
}

}  // namespace

bool IsValidSlot(const ModelSlot& slot) {
  switch (slot.target_case()) {
    case ModelSlot::kWorkflowDefault:
      return slot.workflow_default();
    case ModelSlot::kStepId:
      return !slot.step_id().empty();
    case ModelSlot::kOutputItemId:
      return !slot.output_item_id().empty();
    case ModelSlot::kVoiceInputTransformStepId:
      return !slot.voice_input_transform_step_id().empty();
    default:
      return false;
  }
}

bool SameSlot(const ModelSlot& a, const ModelSlot& b) {
  if (a.target_case() != b.target_case()) return false;
  switch (a.target_case()) {
    case ModelSlot::kWorkflowDefault:
      return a.workflow_default() == b.workflow_default();
    case ModelSlot::kStepId:
      return a.step_id() == b.step_id();
    case ModelSlot::kOutputItemId:
      return a.output_item_id() == b.output_item_id();
    case ModelSlot::kVoiceInputTransformStepId:
      return a.voice_input_transform_step_id() == b.voice_input_transform_step_id();
    default:
      return true;
  }
}

std::vector<ModelSlot> SlotsOf(const Workflow& workflow) {
  std::vector<ModelSlot> slots;
  slots.emplace_back().set_workflow_default(true);
  for (const WorkflowStep& step : workflow.steps()) {
    slots.emplace_back().set_step_id(step.id());
    for (const auto& output : step.expected_outputs()) {
      for (const auto& item : output.output_items()) {
        slots.emplace_back().set_output_item_id(item.id());
      }
    }
    if (step.has_voice_input_transform()) {
      slots.emplace_back().set_voice_input_transform_step_id(step.id());
    }
  }
  return slots;
}

const google::protobuf::Message* SlotModel(const Workflow& workflow, const ModelSlot& slot) {
  if (!IsValidSlot(slot)) return nullptr;
  switch (slot.target_case()) {
    case ModelSlot::kWorkflowDefault:
      return workflows::ChosenModel(workflow, workflows::kWorkflowModelChoice);
    case ModelSlot::kStepId: {
      const WorkflowStep* step = workflows::FindStep(workflow, slot.step_id());
      return step ? workflows::ChosenModel(*step, workflows::kStepModelChoice) : nullptr;
    }
    case ModelSlot::kOutputItemId: {
      const auto* item = workflows::FindOutputItem(workflow, slot.output_item_id());
      return item ? workflows::ChosenModel(*item, workflows::kOutputItemModelChoice) : nullptr;
    }
    case ModelSlot::kVoiceInputTransformStepId: {
      const WorkflowStep* step =
          workflows::FindStep(workflow, slot.voice_input_transform_step_id());
      if (step == nullptr || !step->has_voice_input_transform()) return nullptr;
      return workflows::ChosenModel(step->voice_input_transform(),
                                    workflows::kTransformModelChoice);
    }
    default:
      return nullptr;
  }
}

base::Result<void> SetSlotModel(Workflow* workflow, const ModelSlot& slot,
                                const ::templates::v1::RecommendedModel& model) {
  if (!IsValidSlot(slot)) return base::Fail("the model slot names no place in the workflow");
  google::protobuf::Message* holder = nullptr;
  std::string_view choice;
  std::string missing;
  switch (slot.target_case()) {
    case ModelSlot::kWorkflowDefault:
      holder = workflow;
      choice = workflows::kWorkflowModelChoice;
      break;
    case ModelSlot::kStepId:
      holder = MutableStep(workflow, slot.step_id());
      choice = workflows::kStepModelChoice;
      missing = fmt::format("the workflow has no step {}", base::Quote(slot.step_id()));
      break;
    case ModelSlot::kOutputItemId:
      holder = workflows::FindMutableOutputItem(workflow, slot.output_item_id());
      choice = workflows::kOutputItemModelChoice;
      missing =
          fmt::format("the workflow has no output item {}", base::Quote(slot.output_item_id()));
      break;
    case ModelSlot::kVoiceInputTransformStepId: {
      WorkflowStep* step = MutableStep(workflow, slot.voice_input_transform_step_id());
      if (step != nullptr && step->has_voice_input_transform()) {
        holder = step->mutable_voice_input_transform();
      }
      choice = workflows::kTransformModelChoice;
      missing = fmt::format("the workflow has no step {} with a voice-input transform",
                            base::Quote(slot.voice_input_transform_step_id()));
      break;
    }
    default:
      break;
  }
  if (holder == nullptr) return base::Fail(missing);
  return workflows::CopyModelChoice(model, "model_metadata", holder, choice);
}

}  // namespace rules::templates
