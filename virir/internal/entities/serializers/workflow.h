#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/repeated_ptr_field.h>

#include "base/error.h"
#include "common/v1/voice_types.pb.h"
#include "virir/internal/entities/serializers/llm.h"
#include "virir/internal/entities/workflow.h"
#include "workflows/v1/workflows_types.pb.h"

// Conversion of workflows between the agent's records and the workflows.v1 messages, and the
// JSON document of a workflow. Values are copied; ids and links between steps are not checked.
// A null record converts to a null record at every level. Of the nine provider settings, the
// first set in the order OpenAI, Anthropic, Gemini, Grok, Groq, DeepSeek, Fireworks,
// OpenRouter, Ollama becomes the message's choice; from a message, the chosen one fills its
// reference and the others stay null. A step's instruction and documents are not carried.
namespace serializers {

class Serializer {
 public:
  // Failures name each position on their way up: "failed to convert step %d: %w", "failed to
  // convert expected output %d: %w", "failed to convert workflow %d: %w" (output items cannot
  // fail, so none of these happens today).
  base::Result<std::optional<workflows::v1::Workflow>> ToProto(
      const entities::Workflow* workflow) const;
  base::Result<Ref<entities::Workflow>> FromProto(const workflows::v1::Workflow* workflow) const;
  base::Result<std::optional<workflows::v1::WorkflowStep>> WorkflowStepToProto(
      const entities::WorkflowStep* step) const;
  base::Result<Ref<entities::WorkflowStep>> WorkflowStepFromProto(
      const workflows::v1::WorkflowStep* step) const;
  base::Result<std::optional<workflows::v1::ExpectedOutput>> ExpectedOutputToProto(
      const entities::ExpectedOutput* output) const;
  base::Result<Ref<entities::ExpectedOutput>> ExpectedOutputFromProto(
      const workflows::v1::ExpectedOutput* output) const;
  std::optional<workflows::v1::OutputItem> OutputItemToProto(
      const entities::OutputItem* item) const;
  Ref<entities::OutputItem> OutputItemFromProto(const workflows::v1::OutputItem* item) const;
  std::optional<workflows::v1::VoiceInputTransformConfig> VoiceInputTransformToProto(
      const entities::VoiceInputTransformConfig* config) const;
  Ref<entities::VoiceInputTransformConfig> VoiceInputTransformFromProto(
      const workflows::v1::VoiceInputTransformConfig* config) const;

  base::Result<std::vector<workflows::v1::Workflow>> WorkflowsToProto(
      const std::vector<entities::Workflow>& workflows) const;
  base::Result<std::vector<entities::Workflow>> WorkflowsFromProto(
      const google::protobuf::RepeatedPtrField<workflows::v1::Workflow>& workflows) const;

  // `created_at` is always written (the zero time as -62135596800 seconds).
  base::Result<std::optional<workflows::v1::WorkflowStepOutputV2>> WorkflowStepOutputV2ToProto(
      const entities::WorkflowStepOutputV2* output) const;
  // Each LLM conversation is converted (and not kept); the first failure gives "failed to
  // convert llm conversation %d: %w". An absent `created_at` gives the zero time.
  base::Result<Ref<entities::WorkflowStepOutputV2>> WorkflowStepOutputV2FromProto(
      const workflows::v1::WorkflowStepOutputV2* output) const;

  // A workflow document: "failed to unmarshal JSON: %w" for text that is not JSON or values
  // that do not fit.
  base::Result<Ref<entities::Workflow>> FromJSON(std::string_view json) const;
  // The indented document; empty for no workflow. "failed to marshal to JSON: %w" for a value
  // without a JSON form (a float that is not a number or infinite, a year outside 0 to 9999).
  base::Result<std::string> ToJSON(const entities::Workflow* workflow) const;

 private:
  LLMSerializer llm_serializer_;
};

// The synthesizer is the first set of system, ElevenLabs and Gemini; the ElevenLabs voice name
// is neither sent nor kept.
std::optional<common::v1::VoiceResponseConfig> VoiceResponseToProto(
    const entities::VoiceResponseConfig* config);
Ref<entities::VoiceResponseConfig> VoiceResponseFromProto(
    const common::v1::VoiceResponseConfig* config);

}  // namespace serializers
