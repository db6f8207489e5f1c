#include "app/core/workflow_service.h"

namespace core {

Workflow Workflow::fromProto(const workflows::v1::Workflow& message) {
  return Workflow{message.id(), message.assistant(), message};
}

bool Workflow::usesInputTransform() const {
  for (const auto& step : message.steps()) {
    if (step.has_voice_input_transform()) return true;
    for (const auto& output : step.expected_outputs()) {
      for (const auto& item : output.output_items()) {
        if (item.purpose() == workflows::v1::OUTPUT_ITEM_PURPOSE_SELECTED_INPUT_TRANSFORM) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace core
