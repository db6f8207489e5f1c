#include "virir/internal/entities/serializers/workflow.h"

#include <fmt/format.h>

#include "virir/internal/entities/json.h"
#include "virir/internal/entities/serializers/content.h"

namespace serializers {
namespace {

// The nine provider settings of a workflow, step, output item or voice-input transform; the
// members have the same names in each of those messages.
template <typename Message>
void MetadataToProto(const LLMSerializer& llm, const entities::ModelMetadataRefs& refs,
                     Message& message) {
  if (refs.OpenAIMetadata) {
    *message.mutable_openai_metadata() = *llm.OpenAIMetadataToProto(refs.OpenAIMetadata.get());
  } else if (refs.AnthropicMetadata) {
    *message.mutable_anthropic_metadata() =
        *llm.AnthropicMetadataToProto(refs.AnthropicMetadata.get());
  } else if (refs.GeminiMetadata) {
    *message.mutable_gemini_metadata() = *llm.GeminiMetadataToProto(refs.GeminiMetadata.get());
  } else if (refs.GrokMetadata) {
    *message.mutable_grok_metadata() = *llm.GrokMetadataToProto(refs.GrokMetadata.get());
  } else if (refs.GroqMetadata) {
    *message.mutable_groq_metadata() = *llm.GroqMetadataToProto(refs.GroqMetadata.get());
  } else if (refs.DeepSeekMetadata) {
    *message.mutable_deepseek_metadata() =
        *llm.DeepSeekMetadataToProto(refs.DeepSeekMetadata.get());
  } else if (refs.FireworksMetadata) {
    *message.mutable_fireworks_metadata() =
        *llm.FireworksMetadataToProto(refs.FireworksMetadata.get());
  } else if (refs.OpenRouterMetadata) {
    *message.mutable_openrouter_metadata() =
        *llm.OpenRouterMetadataToProto(refs.OpenRouterMetadata.get());
  } else if (refs.OllamaMetadata) {
    *message.mutable_ollama_metadata() = *llm.OllamaMetadataToProto(refs.OllamaMetadata.get());
  }
}

template <typename Message>
void MetadataFromProto(const LLMSerializer& llm, const Message& message,
                       entities::ModelMetadataRefs& refs) {
  if (message.has_openai_metadata()) {
    refs.OpenAIMetadata = llm.OpenAIMetadataFromProto(&message.openai_metadata());
  } else if (message.has_anthropic_metadata()) {
    refs.AnthropicMetadata = llm.AnthropicMetadataFromProto(&message.anthropic_metadata());
  } else if (message.has_gemini_metadata()) {
    refs.GeminiMetadata = llm.GeminiMetadataFromProto(&message.gemini_metadata());
  } else if (message.has_grok_metadata()) {
    refs.GrokMetadata = llm.GrokMetadataFromProto(&message.grok_metadata());
  } else if (message.has_groq_metadata()) {
    refs.GroqMetadata = llm.GroqMetadataFromProto(&message.groq_metadata());
  } else if (message.has_deepseek_metadata()) {
    refs.DeepSeekMetadata = llm.DeepSeekMetadataFromProto(&message.deepseek_metadata());
  } else if (message.has_fireworks_metadata()) {
    refs.FireworksMetadata = llm.FireworksMetadataFromProto(&message.fireworks_metadata());
  } else if (message.has_openrouter_metadata()) {
    refs.OpenRouterMetadata = llm.OpenRouterMetadataFromProto(&message.openrouter_metadata());
  } else if (message.has_ollama_metadata()) {
    refs.OllamaMetadata = llm.OllamaMetadataFromProto(&message.ollama_metadata());
  }
}

std::optional<common::v1::VoiceRecognitionContextConfig> RecognitionToProto(
    const entities::VoiceRecognitionContextConfig* config) {
  if (config == nullptr) return std::nullopt;
  common::v1::VoiceRecognitionContextConfig message;
  for (const std::string& key : config->ContextualStringSetKeys) {
    message.add_contextual_string_set_keys(key);
  }
  return message;
}

Ref<entities::VoiceRecognitionContextConfig> RecognitionFromProto(
    const common::v1::VoiceRecognitionContextConfig* config) {
  if (config == nullptr) return nullptr;
  auto entity = std::make_shared<entities::VoiceRecognitionContextConfig>();
  entity->ContextualStringSetKeys.assign(config->contextual_string_set_keys().begin(),
                                         config->contextual_string_set_keys().end());
  return entity;
}

}  // namespace

std::optional<common::v1::VoiceResponseConfig> VoiceResponseToProto(
    const entities::VoiceResponseConfig* config) {
  if (config == nullptr) return std::nullopt;
  common::v1::VoiceResponseConfig message;
  message.set_enabled(config->Enabled);
  if (const entities::SystemVoiceResponseConfig* system = config->System.get()) {
    common::v1::SystemVoiceResponseConfig* out = message.mutable_system();
    out->set_voice_identifier(system->VoiceIdentifier);
    if (system->Rate) out->set_rate(*system->Rate);
    if (system->PitchMultiplier) out->set_pitch_multiplier(*system->PitchMultiplier);
    if (system->Volume) out->set_volume(*system->Volume);
  } else if (const entities::ElevenLabsVoiceResponseConfig* eleven = config->ElevenLabs.get()) {
    common::v1::ElevenLabsVoiceResponseConfig* out = message.mutable_elevenlabs();
    out->set_voice_id(eleven->VoiceID);
    out->set_model_id(eleven->ModelID);
    if (eleven->Stability) out->set_stability(*eleven->Stability);
    if (eleven->SimilarityBoost) out->set_similarity_boost(*eleven->SimilarityBoost);
    if (eleven->Style) out->set_style(*eleven->Style);
    out->set_streaming_enabled(eleven->StreamingEnabled);
  } else if (const entities::GeminiVoiceResponseConfig* gemini = config->Gemini.get()) {
    common::v1::GeminiVoiceResponseConfig* out = message.mutable_gemini();
    out->set_voice(gemini->Voice);
    out->set_model_id(gemini->ModelID);
    out->set_style(gemini->Style);
    out->set_streaming_enabled(gemini->StreamingEnabled);
  }
  message.set_instruction_document_id(config->InstructionDocumentID);
  return message;
}

Ref<entities::VoiceResponseConfig> VoiceResponseFromProto(
    const common::v1::VoiceResponseConfig* config) {
  if (config == nullptr) return nullptr;
  auto entity = std::make_shared<entities::VoiceResponseConfig>();
  entity->Enabled = config->enabled();
  if (config->has_system()) {
    const common::v1::SystemVoiceResponseConfig& system = config->system();
    entity->System = std::make_shared<entities::SystemVoiceResponseConfig>();
    entity->System->VoiceIdentifier = system.voice_identifier();
    if (system.has_rate()) entity->System->Rate = system.rate();
    if (system.has_pitch_multiplier()) entity->System->PitchMultiplier = system.pitch_multiplier();
    if (system.has_volume()) entity->System->Volume = system.volume();
  } else if (config->has_elevenlabs()) {
    const common::v1::ElevenLabsVoiceResponseConfig& eleven = config->elevenlabs();
    entity->ElevenLabs = std::make_shared<entities::ElevenLabsVoiceResponseConfig>();
    entity->ElevenLabs->VoiceID = eleven.voice_id();
    entity->ElevenLabs->ModelID = eleven.model_id();
    if (eleven.has_stability()) entity->ElevenLabs->Stability = eleven.stability();
    if (eleven.has_similarity_boost()) {
      entity->ElevenLabs->SimilarityBoost = eleven.similarity_boost();
    }
    if (eleven.has_style()) entity->ElevenLabs->Style = eleven.style();
    entity->ElevenLabs->StreamingEnabled = eleven.streaming_enabled();
  } else if (config->has_gemini()) {
    const common::v1::GeminiVoiceResponseConfig& gemini = config->gemini();
    entity->Gemini = std::make_shared<entities::GeminiVoiceResponseConfig>();
    entity->Gemini->Voice = gemini.voice();
    entity->Gemini->ModelID = gemini.model_id();
    entity->Gemini->Style = gemini.style();
    entity->Gemini->StreamingEnabled = gemini.streaming_enabled();
  }
  entity->InstructionDocumentID = config->instruction_document_id();
  return entity;
}

std::optional<workflows::v1::OutputItem> Serializer::OutputItemToProto(
    const entities::OutputItem* item) const {
  if (item == nullptr) return std::nullopt;
  workflows::v1::OutputItem message;
  if (auto recognition = RecognitionToProto(item->RecognitionContext.get())) {
    *message.mutable_recognition_context() = *std::move(recognition);
  }
  if (auto voice = VoiceResponseToProto(item->VoiceResponse.get())) {
    *message.mutable_voice_response() = *std::move(voice);
  }
  message.set_id(item->ID);
  message.set_purpose(static_cast<workflows::v1::OutputItemPurpose>(item->Purpose));
  message.set_type(item->Type);
  message.set_value(item->Value);
  message.set_instruction_document_id(item->InstructionDocumentID);
  if (const entities::SetupConfig* setup = item->SetupConfig.get()) {
    workflows::v1::SetupConfig* out = message.mutable_setup_config();
    for (const entities::SetupRequirement requirement : setup->Requirements) {
      out->add_requirements(static_cast<workflows::v1::SetupRequirement>(requirement));
    }
    out->set_scene_key(setup->SceneKey);
  }
  if (const entities::CompactionConfig* compaction = item->CompactionConfig.get()) {
    workflows::v1::CompactionConfig* out = message.mutable_compaction_config();
    out->set_auto_compaction_enabled(compaction->AutoCompactionEnabled);
    out->set_reserve_token_count(compaction->ReserveTokenCount);
    out->set_retained_tail_token_count(compaction->RetainedTailTokenCount);
    out->set_summary_instruction_document_id(compaction->SummaryInstructionDocumentID);
  }
  MetadataToProto(llm_serializer_, *item, message);
  return message;
}

Ref<entities::OutputItem> Serializer::OutputItemFromProto(
    const workflows::v1::OutputItem* item) const {
  if (item == nullptr) return nullptr;
  auto entity = std::make_shared<entities::OutputItem>();
  entity->RecognitionContext =
      RecognitionFromProto(Present(item->has_recognition_context(), item->recognition_context()));
  entity->VoiceResponse =
      VoiceResponseFromProto(Present(item->has_voice_response(), item->voice_response()));
  entity->ID = item->id();
  entity->Purpose = static_cast<entities::OutputItemPurpose>(item->purpose());
  entity->Type = item->type();
  entity->Value = item->value();
  entity->InstructionDocumentID = item->instruction_document_id();
  if (item->has_setup_config()) {
    entity->SetupConfig = std::make_shared<entities::SetupConfig>();
    for (const int requirement : item->setup_config().requirements()) {
      entity->SetupConfig->Requirements.push_back(
          static_cast<entities::SetupRequirement>(requirement));
    }
    entity->SetupConfig->SceneKey = item->setup_config().scene_key();
  }
  if (item->has_compaction_config()) {
    const workflows::v1::CompactionConfig& compaction = item->compaction_config();
    entity->CompactionConfig = std::make_shared<entities::CompactionConfig>();
    entity->CompactionConfig->AutoCompactionEnabled = compaction.auto_compaction_enabled();
    entity->CompactionConfig->ReserveTokenCount = compaction.reserve_token_count();
    entity->CompactionConfig->RetainedTailTokenCount = compaction.retained_tail_token_count();
    entity->CompactionConfig->SummaryInstructionDocumentID =
        compaction.summary_instruction_document_id();
  }
  MetadataFromProto(llm_serializer_, *item, *entity);
  return entity;
}

std::optional<workflows::v1::VoiceInputTransformConfig> Serializer::VoiceInputTransformToProto(
    const entities::VoiceInputTransformConfig* config) const {
  if (config == nullptr) return std::nullopt;
  workflows::v1::VoiceInputTransformConfig message;
  message.set_instruction_document_id(config->InstructionDocumentID);
  if (auto recognition = RecognitionToProto(config->RecognitionContext.get())) {
    *message.mutable_recognition_context() = *std::move(recognition);
  }
  message.set_auto_submit(config->AutoSubmit);
  MetadataToProto(llm_serializer_, *config, message);
  return message;
}

Ref<entities::VoiceInputTransformConfig> Serializer::VoiceInputTransformFromProto(
    const workflows::v1::VoiceInputTransformConfig* config) const {
  if (config == nullptr) return nullptr;
  auto entity = std::make_shared<entities::VoiceInputTransformConfig>();
  entity->InstructionDocumentID = config->instruction_document_id();
  entity->RecognitionContext = RecognitionFromProto(
      Present(config->has_recognition_context(), config->recognition_context()));
  entity->AutoSubmit = config->auto_submit();
  MetadataFromProto(llm_serializer_, *config, *entity);
  return entity;
}

base::Result<std::optional<workflows::v1::ExpectedOutput>> Serializer::ExpectedOutputToProto(
    const entities::ExpectedOutput* output) const {
  if (output == nullptr) return std::optional<workflows::v1::ExpectedOutput>();
  workflows::v1::ExpectedOutput message;
  for (const entities::OutputItem& item : output->OutputItems) {
    *message.add_output_items() = *OutputItemToProto(&item);
  }
  message.set_id(output->ID);
  message.set_key(output->Key);
  message.set_condition(output->Condition);
  return message;
}

base::Result<Ref<entities::ExpectedOutput>> Serializer::ExpectedOutputFromProto(
    const workflows::v1::ExpectedOutput* output) const {
  if (output == nullptr) return Ref<entities::ExpectedOutput>();
  auto entity = std::make_shared<entities::ExpectedOutput>();
  for (const workflows::v1::OutputItem& item : output->output_items()) {
    entity->OutputItems.push_back(*OutputItemFromProto(&item));
  }
  entity->ID = output->id();
  entity->Key = output->key();
  entity->Condition = output->condition();
  return entity;
}

base::Result<std::optional<workflows::v1::WorkflowStep>> Serializer::WorkflowStepToProto(
    const entities::WorkflowStep* step) const {
  if (step == nullptr) return std::optional<workflows::v1::WorkflowStep>();
  workflows::v1::WorkflowStep message;
  for (std::size_t i = 0; i < step->ExpectedOutputs.size(); ++i) {
    auto output = ExpectedOutputToProto(&step->ExpectedOutputs[i]);
    if (!output) return base::Wrap(output, fmt::format("failed to convert expected output {}", i));
    *message.add_expected_outputs() = **std::move(output);
  }
  for (const entities::WorkflowTool& tool : step->Tools) {
    workflows::v1::WorkflowTool* added = message.add_tools();
    added->set_name(tool.Name);
    added->set_description(tool.Description);
    added->set_should_stream_output(tool.ShouldStream);
    added->set_handler_key(tool.HandlerKey);
  }
  if (auto transform = VoiceInputTransformToProto(step->VoiceInputTransform.get())) {
    *message.mutable_voice_input_transform() = *std::move(transform);
  }
  message.set_id(step->ID);
  message.set_title(step->Title);
  message.set_description(step->Description);
  message.set_need_user_input(step->NeedUserInput);
  message.set_user_input_title(step->UserInputTitle);
  MetadataToProto(llm_serializer_, *step, message);
  return message;
}

base::Result<Ref<entities::WorkflowStep>> Serializer::WorkflowStepFromProto(
    const workflows::v1::WorkflowStep* step) const {
  if (step == nullptr) return Ref<entities::WorkflowStep>();
  auto entity = std::make_shared<entities::WorkflowStep>();
  for (int i = 0; i < step->expected_outputs_size(); ++i) {
    auto output = ExpectedOutputFromProto(&step->expected_outputs(i));
    if (!output) return base::Wrap(output, fmt::format("failed to convert expected output {}", i));
    entity->ExpectedOutputs.push_back(**std::move(output));
  }
  for (const workflows::v1::WorkflowTool& tool : step->tools()) {
    entities::WorkflowTool& added = entity->Tools.emplace_back();
    added.Name = tool.name();
    added.Description = tool.description();
    added.ShouldStream = tool.should_stream_output();
    added.HandlerKey = tool.handler_key();
  }
  entity->VoiceInputTransform = VoiceInputTransformFromProto(
      Present(step->has_voice_input_transform(), step->voice_input_transform()));
  entity->ID = step->id();
  entity->Title = step->title();
  entity->Description = step->description();
  entity->NeedUserInput = step->need_user_input();
  entity->UserInputTitle = step->user_input_title();
  MetadataFromProto(llm_serializer_, *step, *entity);
  return entity;
}

base::Result<std::optional<workflows::v1::Workflow>> Serializer::ToProto(
    const entities::Workflow* workflow) const {
  if (workflow == nullptr) return std::optional<workflows::v1::Workflow>();
  workflows::v1::Workflow message;
  for (std::size_t i = 0; i < workflow->Steps.size(); ++i) {
    auto step = WorkflowStepToProto(&workflow->Steps[i]);
    if (!step) return base::Wrap(step, fmt::format("failed to convert step {}", i));
    *message.add_steps() = **std::move(step);
  }
  message.set_id(workflow->ID);
  message.set_title(workflow->Title);
  message.set_description(workflow->Description);
  message.set_first_step_id(workflow->FirstStepID);
  message.set_final_step_id(workflow->FinalStepID);
  message.set_system_prompt_document_id(workflow->SystemPromptDocumentID);
  message.set_handler_key(workflow->HandlerKey);
  for (const std::string& tag : workflow->Tags) message.add_tags(tag);
  message.set_icon_image_media_id(workflow->IconImageMediaID);
  message.set_notes_enabled(workflow->NotesEnabled);
  if (const entities::WorkflowTheme* theme = workflow->Theme.get()) {
    workflows::v1::WorkflowTheme* out = message.mutable_theme();
    out->set_theme_id(theme->ThemeID);
    out->set_revision(theme->Revision);
    out->set_appearance(theme->Appearance);
    out->set_brand_marks(static_cast<workflows::v1::WorkflowBrandMarks>(theme->BrandMarks));
  }
  for (const std::string& addon : workflow->Addons) message.add_addons(addon);
  for (const entities::WorkflowHtmlTemplate& html_template : workflow->HtmlTemplates) {
    workflows::v1::WorkflowHtmlTemplate* added = message.add_html_templates();
    added->set_data_schema(html_template.DataSchema);
    added->set_media_id(html_template.MediaID);
  }
  for (const entities::WorkflowSkill& skill : workflow->Skills) {
    message.add_skills()->set_document_id(skill.DocumentID);
  }
  MetadataToProto(llm_serializer_, *workflow, message);
  return message;
}

base::Result<Ref<entities::Workflow>> Serializer::FromProto(
    const workflows::v1::Workflow* workflow) const {
  if (workflow == nullptr) return Ref<entities::Workflow>();
  auto entity = std::make_shared<entities::Workflow>();
  for (int i = 0; i < workflow->steps_size(); ++i) {
    auto step = WorkflowStepFromProto(&workflow->steps(i));
    if (!step) return base::Wrap(step, fmt::format("failed to convert step {}", i));
    entity->Steps.push_back(**std::move(step));
  }
  entity->ID = workflow->id();
  entity->Title = workflow->title();
  entity->Description = workflow->description();
  entity->FirstStepID = workflow->first_step_id();
  entity->FinalStepID = workflow->final_step_id();
  entity->SystemPromptDocumentID = workflow->system_prompt_document_id();
  entity->HandlerKey = workflow->handler_key();
  entity->Tags.assign(workflow->tags().begin(), workflow->tags().end());
  entity->IconImageMediaID = workflow->icon_image_media_id();
  entity->NotesEnabled = workflow->notes_enabled();
  if (workflow->has_theme()) {
    const workflows::v1::WorkflowTheme& theme = workflow->theme();
    entity->Theme = std::make_shared<entities::WorkflowTheme>();
    entity->Theme->ThemeID = theme.theme_id();
    entity->Theme->Revision = theme.revision();
    entity->Theme->Appearance = theme.appearance();
    entity->Theme->BrandMarks = theme.brand_marks();
  }
  entity->Addons.assign(workflow->addons().begin(), workflow->addons().end());
  for (const workflows::v1::WorkflowHtmlTemplate& html_template : workflow->html_templates()) {
    entity->HtmlTemplates.push_back(
        entities::WorkflowHtmlTemplate{html_template.data_schema(), html_template.media_id()});
  }
  for (const workflows::v1::WorkflowSkill& skill : workflow->skills()) {
    entity->Skills.push_back(entities::WorkflowSkill{skill.document_id()});
  }
  MetadataFromProto(llm_serializer_, *workflow, *entity);
  return entity;
}

base::Result<std::vector<workflows::v1::Workflow>> Serializer::WorkflowsToProto(
    const std::vector<entities::Workflow>& workflows) const {
  std::vector<workflows::v1::Workflow> messages;
  messages.reserve(workflows.size());
  for (std::size_t i = 0; i < workflows.size(); ++i) {
    auto workflow = ToProto(&workflows[i]);
    if (!workflow) return base::Wrap(workflow, fmt::format("failed to convert workflow {}", i));
    messages.push_back(**std::move(workflow));
  }
  return messages;
}

base::Result<std::vector<entities::Workflow>> Serializer::WorkflowsFromProto(
    const google::protobuf::RepeatedPtrField<workflows::v1::Workflow>& workflows) const {
  std::vector<entities::Workflow> entities_out;
  entities_out.reserve(static_cast<std::size_t>(workflows.size()));
  for (int i = 0; i < workflows.size(); ++i) {
    auto workflow = FromProto(&workflows.Get(i));
    if (!workflow) return base::Wrap(workflow, fmt::format("failed to convert workflow {}", i));
    entities_out.push_back(**std::move(workflow));
  }
  return entities_out;
}

base::Result<std::optional<workflows::v1::WorkflowStepOutputV2>>
Serializer::WorkflowStepOutputV2ToProto(const entities::WorkflowStepOutputV2* output) const {
  if (output == nullptr) return std::optional<workflows::v1::WorkflowStepOutputV2>();
  workflows::v1::WorkflowStepOutputV2 message;
  *message.mutable_created_at() = output->CreatedAt.ToTimestamp();
  message.set_next_step_id(output->NextStepID);
  return message;
}

base::Result<Ref<entities::WorkflowStepOutputV2>> Serializer::WorkflowStepOutputV2FromProto(
    const workflows::v1::WorkflowStepOutputV2* output) const {
  if (output == nullptr) return Ref<entities::WorkflowStepOutputV2>();
  for (int i = 0; i < output->llm_conversations_size(); ++i) {
    auto conversation = llm_serializer_.LLMConversationFromProto(&output->llm_conversations(i));
    if (!conversation) {
      return base::Wrap(conversation, fmt::format("failed to convert llm conversation {}", i));
    }
  }
  auto entity = std::make_shared<entities::WorkflowStepOutputV2>();
  if (output->has_created_at()) {
    entity->CreatedAt = entities::Time::FromTimestamp(output->created_at());
  }
  entity->NextStepID = output->next_step_id();
  return entity;
}

base::Result<Ref<entities::Workflow>> Serializer::FromJSON(std::string_view json) const {
  auto workflow = std::make_shared<entities::Workflow>();
  if (base::Result<void> read = entities::json::Unmarshal(json, *workflow); !read) {
    return base::Wrap(read, "failed to unmarshal JSON");
  }
  return workflow;
}

base::Result<std::string> Serializer::ToJSON(const entities::Workflow* workflow) const {
  if (workflow == nullptr) return std::string();
  base::Result<std::string> json = entities::json::Marshal(*workflow);
  if (!json) return base::Wrap(json, "failed to marshal to JSON");
  return json;
}

}  // namespace serializers
