#include "schemas/rules/workflows/model_choice.h"

#include <fmt/format.h>

namespace rules::workflows {

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::OneofDescriptor;
using google::protobuf::Reflection;

namespace {

const OneofDescriptor* FindChoice(const Message& message, std::string_view choice) {
  return message.GetDescriptor()->FindOneofByName(std::string(choice));
}

}  // namespace

const Message* ChosenModel(const Message& holder, std::string_view choice) {
  const OneofDescriptor* oneof = FindChoice(holder, choice);
  if (oneof == nullptr) return nullptr;
  const Reflection* reflection = holder.GetReflection();
  const FieldDescriptor* field = reflection->GetOneofFieldDescriptor(holder, oneof);
  if (field == nullptr || field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) return nullptr;
  return &reflection->GetMessage(holder, field);
}

std::string_view ChosenModelMember(const Message& holder, std::string_view choice) {
  const OneofDescriptor* oneof = FindChoice(holder, choice);
  if (oneof == nullptr) return {};
  const FieldDescriptor* field = holder.GetReflection()->GetOneofFieldDescriptor(holder, oneof);
  return field == nullptr ? std::string_view() : std::string_view(field->name());
}

base::Result<void> CopyModelChoice(const Message& from, std::string_view from_choice, Message* to,
                                   std::string_view to_choice) {
  const OneofDescriptor* from_oneof = FindChoice(from, from_choice);
  const OneofDescriptor* to_oneof = FindChoice(*to, to_choice);
  if (from_oneof == nullptr) {
    return base::Fail(fmt::format("{} has no model choice {}", from.GetTypeName(), from_choice));
  }
  if (to_oneof == nullptr) {
    return base::Fail(fmt::format("{} has no model choice {}", to->GetTypeName(), to_choice));
  }
  const Reflection* from_reflection = from.GetReflection();
  const FieldDescriptor* member = from_reflection->GetOneofFieldDescriptor(from, from_oneof);
  const FieldDescriptor* target = nullptr;
  if (member != nullptr) {
    for (int i = 0; i < to_oneof->field_count(); ++i) {
      if (to_oneof->field(i)->name() == member->name()) target = to_oneof->field(i);
    }
    if (target == nullptr || target->message_type() != member->message_type()) {
      return base::Fail(
          fmt::format("{} has no model {} in {}", to->GetTypeName(), member->name(), to_choice));
    }
  }
  const Reflection* to_reflection = to->GetReflection();
  to_reflection->ClearOneof(to, to_oneof);
  if (member != nullptr) {
    to_reflection->MutableMessage(to, target)->CopyFrom(from_reflection->GetMessage(from, member));
  }
  return {};
}

const Message* EffectiveStepModel(const ::workflows::v1::Workflow& workflow,
                                  const ::workflows::v1::WorkflowStep& step) {
  if (const Message* model = ChosenModel(step, kStepModelChoice)) return model;
  return ChosenModel(workflow, kWorkflowModelChoice);
}

base::Result<void> CheckDirectResponseModel(const ::workflows::v1::OutputItem& item,
                                            bool session_model_applies) {
  if (session_model_applies || ChosenModel(item, kOutputItemModelChoice) != nullptr) return {};
  return base::Fail(fmt::format("response output item {} has no model metadata", item.id()));
}

base::Result<std::optional<InputTransform>> InputTransformFor(
    const ::workflows::v1::WorkflowStep& step, const ::workflows::v1::ExpectedOutput* chosen) {
  if (chosen != nullptr) {
    for (const auto& item : chosen->output_items()) {
      if (item.purpose() != ::workflows::v1::OUTPUT_ITEM_PURPOSE_SELECTED_INPUT_TRANSFORM) {
        continue;
      }
      InputTransform transform;
      transform.item = &item;
      transform.model = ChosenModel(item, kOutputItemModelChoice);
      if (transform.model == nullptr) {
        return base::Fail(
            fmt::format("selected input transform {} has no model metadata", item.id()));
      }
      transform.instruction_document_id = item.instruction_document_id();
      transform.recognition_context =
          item.has_recognition_context() ? &item.recognition_context() : nullptr;
      return transform;
    }
  }
  if (!step.has_voice_input_transform()) return std::nullopt;
  const auto& config = step.voice_input_transform();
  InputTransform transform;
  transform.step_transform = &config;
  transform.model = ChosenModel(config, kTransformModelChoice);
  if (transform.model == nullptr) {
    return base::Fail("voice input transform has no model metadata");
  }
  transform.instruction_document_id = config.instruction_document_id();
  transform.recognition_context =
      config.has_recognition_context() ? &config.recognition_context() : nullptr;
  return transform;
}

}  // namespace rules::workflows
