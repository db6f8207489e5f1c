#include "virir/internal/entities/workflow.h"

#include "base/text.h"

namespace entities {

bool VoiceResponseConfig::Streaming() const {
  if (!Enabled) return false;
  if (ElevenLabs) {
    return ElevenLabs->StreamingEnabled && !base::IsBlank(ElevenLabs->VoiceID);
  }
  return Gemini && Gemini->StreamingEnabled && !base::IsBlank(Gemini->Voice);
}

bool VoiceResponseConfig::Streaming(const VoiceResponseConfig* config) {
  return config != nullptr && config->Streaming();
}

std::pair<ModelParams, bool> VoiceInputTransformConfig::GetModelMetadata(
    const VoiceInputTransformConfig* config) {
  if (config == nullptr) return {ModelParams{}, false};
  return config->GetModelMetadata();
}

void OutputItem::SetModel(const LLMModel& model) {
  OpenAIMetadata = model.OpenAIMetadata;
  AnthropicMetadata = model.AnthropicMetadata;
  GeminiMetadata = model.GeminiMetadata;
  GrokMetadata = model.GrokMetadata;
  GroqMetadata = model.GroqMetadata;
  DeepSeekMetadata = model.DeepSeekMetadata;
  FireworksMetadata = model.FireworksMetadata;
  OpenRouterMetadata = model.OpenRouterMetadata;
  OllamaMetadata = model.OllamaMetadata;
}

const ExpectedOutput* WorkflowStep::Resolve(std::string_view expected_output_id) const {
  if (expected_output_id.empty() && ExpectedOutputs.size() == 1) {
    expected_output_id = ExpectedOutputs.front().ID;
  }
  for (const ExpectedOutput& output : ExpectedOutputs) {
    if (output.ID == expected_output_id) return &output;
  }
  return nullptr;
}

std::optional<OutputItem> WorkflowStep::SelectedInputTransform(
    std::string_view expected_output_id) const {
  const ExpectedOutput* output = Resolve(expected_output_id);
  if (output == nullptr) return std::nullopt;
  for (const OutputItem& item : output->OutputItems) {
    if (item.Purpose == OutputItemPurpose::kSelectedInputTransform) return item;
  }
  return std::nullopt;
}

Ref<VoiceRecognitionContextConfig> WorkflowStep::EffectiveVoiceRecognitionContext(
    std::string_view expected_output_id) const {
  const std::optional<OutputItem> item = SelectedInputTransform(expected_output_id);
  if (item && item->RecognitionContext) return item->RecognitionContext;
  if (VoiceInputTransform) return VoiceInputTransform->RecognitionContext;
  return nullptr;
}

std::pair<std::vector<OutputItem>, std::optional<OutputItem>>
WorkflowStep::GetExpectedOutputItemsForSession(std::string_view expected_output_id) const {
  std::vector<OutputItem> responses;
  std::optional<OutputItem> next_step;
  for (const ExpectedOutput& output : ExpectedOutputs) {
    if (output.ID != expected_output_id) continue;
    for (const OutputItem& item : output.OutputItems) {
      if (item.Purpose == OutputItemPurpose::kDirectResponse) responses.push_back(item);
      if (item.Purpose == OutputItemPurpose::kNextStep) next_step = item;
    }
    break;
  }
  return {std::move(responses), std::move(next_step)};
}

std::vector<OutputItem> WorkflowStep::SetupItems() const {
  std::vector<OutputItem> items;
  for (const ExpectedOutput& output : ExpectedOutputs) {
    for (const OutputItem& item : output.OutputItems) {
      if (item.Purpose == OutputItemPurpose::kSetup) items.push_back(item);
    }
  }
  return items;
}

std::optional<WorkflowStep> Workflow::GetFirstStep() const { return GetCurrentStep(FirstStepID); }

std::optional<WorkflowStep> Workflow::GetCurrentStep(std::string_view step_id) const {
  for (const WorkflowStep& step : Steps) {
    if (step.ID == step_id) return step;
  }
  return std::nullopt;
}

std::string Workflow::HtmlTemplateMediaID(std::string_view data_schema) const {
  for (const WorkflowHtmlTemplate& html_template : HtmlTemplates) {
    if (html_template.DataSchema == data_schema) return html_template.MediaID;
  }
  return {};
}

std::string Workflow::HtmlTemplateMediaID(const Workflow* workflow, std::string_view data_schema) {
  return workflow == nullptr ? std::string() : workflow->HtmlTemplateMediaID(data_schema);
}

bool Workflow::HasStreamingVoiceResponse() const {
  for (const WorkflowStep& step : Steps) {
    for (const ExpectedOutput& output : step.ExpectedOutputs) {
      for (const OutputItem& item : output.OutputItems) {
        if (item.Purpose == OutputItemPurpose::kDirectResponse &&
            VoiceResponseConfig::Streaming(item.VoiceResponse.get())) {
          return true;
        }
      }
    }
  }
  return false;
}

}  // namespace entities
