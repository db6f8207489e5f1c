#pragma once

#include <vector>

#include "base/error.h"
#include "templates/v1/templates_types.pb.h"
#include "workflows/v1/workflows_types.pb.h"

namespace rules::templates {

// Model slots: the places in a workflow where a model is chosen (the workflow's default, a
// step, an output item, a step's voice-input transform). Ids are those of the workflow.

// True when a slot names exactly one target: `workflow_default` set to true, or one non-empty
// id.
bool IsValidSlot(const ::templates::v1::ModelSlot& slot);

// True when two slots name the same place.
bool SameSlot(const ::templates::v1::ModelSlot& a, const ::templates::v1::ModelSlot& b);

// Every slot of a workflow, in order: its default, then per step the step, its output items and
// (when it has one) its voice-input transform.
std::vector<::templates::v1::ModelSlot> SlotsOf(const ::workflows::v1::Workflow& workflow);

// The model record chosen at a slot (one of the nine provider settings), or nullptr when none is
// chosen there or the slot names nothing in the workflow.
const google::protobuf::Message* SlotModel(const ::workflows::v1::Workflow& workflow,
                                           const ::templates::v1::ModelSlot& slot);

// Puts a recommended model into a slot, replacing the whole choice there. Fails when the slot is
// invalid or names nothing in the workflow (the first step or item with the id counts).
base::Result<void> SetSlotModel(::workflows::v1::Workflow* workflow,
                                const ::templates::v1::ModelSlot& slot,
                                const ::templates::v1::RecommendedModel& model);

}  // namespace rules::templates
