#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "base/error.h"
#include "workflows/v1/workflows_types.pb.h"

namespace rules::workflows {

// The model-metadata choice: a oneof of nine provider settings records that workflows, steps,
// output items, voice-input transforms, create requests and recommended models each carry under
// their own oneof name. The members have the same names everywhere.

inline constexpr std::array<std::string_view, 9> kModelChoiceMembers{
    "openai_metadata",    "anthropic_metadata", "gemini_metadata",
    "grok_metadata",      "groq_metadata",      "deepseek_metadata",
    "fireworks_metadata", "ollama_metadata",    "openrouter_metadata",
};

// The oneof names of the model choice in the workflow records.
inline constexpr std::string_view kWorkflowModelChoice = "default_model_metadata";
inline constexpr std::string_view kStepModelChoice = "step_model_metadata";
inline constexpr std::string_view kOutputItemModelChoice = "output_model_metadata";
inline constexpr std::string_view kTransformModelChoice = "model_metadata";

// The settings record chosen in `holder`'s oneof `choice`, or nullptr when none is chosen (or
// the message has no such oneof).
const google::protobuf::Message* ChosenModel(const google::protobuf::Message& holder,
                                             std::string_view choice);

// The member name of the chosen record ("openai_metadata" ...), or empty when none is chosen.
std::string_view ChosenModelMember(const google::protobuf::Message& holder,
                                   std::string_view choice);

// Makes `to`'s oneof `to_choice` hold a copy of the record chosen in `from`'s oneof
// `from_choice`, or nothing when `from` chooses none. Fails when either message lacks the oneof
// or a member of that name.
base::Result<void> CopyModelChoice(const google::protobuf::Message& from,
                                   std::string_view from_choice, google::protobuf::Message* to,
                                   std::string_view to_choice);

// The model of a step's turns: the step's own, else the workflow's default; nullptr for none.
const google::protobuf::Message* EffectiveStepModel(const ::workflows::v1::Workflow& workflow,
                                                    const ::workflows::v1::WorkflowStep& step);

// Checks that a direct-response item can run: it has a model, or a model chosen for the session
// applies. Else "response output item <id> has no model metadata".
base::Result<void> CheckDirectResponseModel(const ::workflows::v1::OutputItem& item,
                                            bool session_model_applies);

// The transform of dictated input that applies after an expected output is chosen.
struct InputTransform {
  // The selected-input-transform item that replaces the step's transform, or nullptr.
  const ::workflows::v1::OutputItem* item = nullptr;
  // The step's own transform when no item replaces it, or nullptr.
  const ::workflows::v1::VoiceInputTransformConfig* step_transform = nullptr;
  const google::protobuf::Message* model = nullptr;
  std::string_view instruction_document_id;
  const common::v1::VoiceRecognitionContextConfig* recognition_context = nullptr;
};

// The transform for `step` once `chosen` (may be nullptr before a choice) is selected: the first
// selected-input-transform item of `chosen`, else the step's `voice_input_transform`; nullopt
// when neither exists. Fails without a model: "selected input transform <item id> has no model
// metadata" or "voice input transform has no model metadata".
base::Result<std::optional<InputTransform>> InputTransformFor(
    const ::workflows::v1::WorkflowStep& step, const ::workflows::v1::ExpectedOutput* chosen);

}  // namespace rules::workflows
