#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/model.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/entities/vocabulary.h"

// The agent's own form of a workflow: steps, each with tools and expected outputs, each
// expected output with output items that say what the model produces and with which model.
namespace entities {

struct WorkflowSkill {
  std::string DocumentID;

  friend bool operator==(const WorkflowSkill&, const WorkflowSkill&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("document_id", s.DocumentID);
  }
};

struct WorkflowHtmlTemplate {
  std::string DataSchema;  // the schema the template draws
  std::string MediaID;     // the template file

  friend bool operator==(const WorkflowHtmlTemplate&, const WorkflowHtmlTemplate&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("data_schema", s.DataSchema);
    v("media_id", s.MediaID);
  }
};

struct WorkflowTheme {
  std::string ThemeID;
  std::uint64_t Revision = 0;
  std::string Appearance;
  std::int32_t BrandMarks = 0;  // workflows.v1.WorkflowBrandMarks

  friend bool operator==(const WorkflowTheme&, const WorkflowTheme&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("theme_id", s.ThemeID);
    v("revision", s.Revision, json::kOmitEmpty);
    v("appearance", s.Appearance, json::kOmitEmpty);
    v("brand_marks", s.BrandMarks, json::kOmitEmpty);
  }
};

struct Document {
  std::string ID;
  std::string UserID;
  std::string Title;
  std::string Content;
  Time CreatedAt;
  Time UpdatedAt;
  std::vector<std::string> Tags;
  std::string Key;
  std::string Description;

  friend bool operator==(const Document&, const Document&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("user_id", s.UserID);
    v("title", s.Title);
    v("content", s.Content);
    v("created_at", s.CreatedAt);
    v("updated_at", s.UpdatedAt);
    v("tags", s.Tags);
    v("key", s.Key);
    v("description", s.Description);
  }
};

// Automatic context compaction of an output item's conversation.
struct CompactionConfig {
  bool AutoCompactionEnabled = false;
  std::uint64_t ReserveTokenCount = 0;       // tokens kept free before compaction starts
  std::uint64_t RetainedTailTokenCount = 0;  // tokens of the newest history kept verbatim
  std::string SummaryInstructionDocumentID;

  friend bool operator==(const CompactionConfig&, const CompactionConfig&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("auto_compaction_enabled", s.AutoCompactionEnabled);
    v("reserve_token_count", s.ReserveTokenCount);
    v("retained_tail_token_count", s.RetainedTailTokenCount);
    v("summary_instruction_document_id", s.SummaryInstructionDocumentID);
  }
};

struct SetupConfig {
  std::vector<SetupRequirement> Requirements;
  std::string SceneKey;  // the scene shown while setting up

  friend bool operator==(const SetupConfig&, const SetupConfig&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("requirements", s.Requirements);
    v("scene_key", s.SceneKey, json::kOmitEmpty);
  }
};

struct VoiceRecognitionContextConfig {
  std::vector<std::string> ContextualStringSetKeys;  // word lists given to speech recognition

  friend bool operator==(const VoiceRecognitionContextConfig&,
                         const VoiceRecognitionContextConfig&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("contextual_string_set_keys", s.ContextualStringSetKeys);
  }
};

struct SystemVoiceResponseConfig {
  std::string VoiceIdentifier;
  std::optional<float> Rate;
  std::optional<float> PitchMultiplier;
  std::optional<float> Volume;

  friend bool operator==(const SystemVoiceResponseConfig&,
                         const SystemVoiceResponseConfig&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("VoiceIdentifier", s.VoiceIdentifier);
    v("Rate", s.Rate);
    v("PitchMultiplier", s.PitchMultiplier);
    v("Volume", s.Volume);
  }
};

struct ElevenLabsVoiceResponseConfig {
  std::string VoiceID;
  std::string ModelID;
  std::optional<float> Stability;
  std::optional<float> SimilarityBoost;
  std::optional<float> Style;
  bool StreamingEnabled = false;

  friend bool operator==(const ElevenLabsVoiceResponseConfig&,
                         const ElevenLabsVoiceResponseConfig&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("VoiceID", s.VoiceID);
    v("ModelID", s.ModelID);
    v("Stability", s.Stability);
    v("SimilarityBoost", s.SimilarityBoost);
    v("Style", s.Style);
    v("StreamingEnabled", s.StreamingEnabled);
  }
};

struct GeminiVoiceResponseConfig {
  std::string Voice;
  std::string ModelID;
  std::string Style;
  bool StreamingEnabled = false;

  friend bool operator==(const GeminiVoiceResponseConfig&,
                         const GeminiVoiceResponseConfig&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("Voice", s.Voice);
    v("ModelID", s.ModelID);
    v("Style", s.Style);
    v("StreamingEnabled", s.StreamingEnabled);
  }
};

// Spoken responses; at most one synthesizer is set.
struct VoiceResponseConfig {
  bool Enabled = false;
  Ref<SystemVoiceResponseConfig> System;
  Ref<ElevenLabsVoiceResponseConfig> ElevenLabs;
  Ref<GeminiVoiceResponseConfig> Gemini;
  std::string InstructionDocumentID;

  // Whether responses stream: only when enabled; with an ElevenLabs synthesizer when it streams
  // and has a voice id that is not blank (a Gemini synthesizer is then not looked at); else with
  // a Gemini synthesizer that streams and has a voice that is not blank. The system synthesizer
  // never streams.
  bool Streaming() const;
  // The same for a configuration that may be absent (absent: false).
  static bool Streaming(const VoiceResponseConfig* config);

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("Enabled", s.Enabled);
    v("System", s.System);
    v("ElevenLabs", s.ElevenLabs);
    v("Gemini", s.Gemini);
    v("InstructionDocumentID", s.InstructionDocumentID);
  }
};

// The voice responses of coding threads.
struct CodingVoiceResponseConfig {
  Ref<VoiceResponseConfig> Response;
  std::string InstructionDocumentID;
};

// How spoken input is rewritten for a step.
struct VoiceInputTransformConfig : ModelMetadataRefs {
  std::string InstructionDocumentID;
  Ref<VoiceRecognitionContextConfig> RecognitionContext;
  bool AutoSubmit = false;  // the transformed text is sent without confirmation

  // The parameters of the transform's model and whether it has one.
  std::pair<ModelParams, bool> GetModelMetadata() const { return FirstModelParams(); }
  // The same for a transform that may be absent (absent: empty parameters and false).
  static std::pair<ModelParams, bool> GetModelMetadata(const VoiceInputTransformConfig* config);

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("instruction_document_id", s.InstructionDocumentID);
    MetadataFields(s, v);
    v("recognition_context", s.RecognitionContext, json::kOmitEmpty);
    v("auto_submit", s.AutoSubmit);
  }
};

struct OutputItem : ModelMetadataRefs {
  std::string ID;
  OutputItemPurpose Purpose = OutputItemPurpose::kUnspecified;
  std::string Type;   // kind of output the handler produces
  std::string Value;  // the item's instruction or template; for next_step, the next step's id
  std::string InstructionDocumentID;
  Ref<entities::CompactionConfig> CompactionConfig;
  Ref<VoiceRecognitionContextConfig> RecognitionContext;
  Ref<VoiceResponseConfig> VoiceResponse;
  Ref<entities::SetupConfig> SetupConfig;

  // Takes the model's nine settings references (shared; absent ones clear the item's).
  void SetModel(const LLMModel& model);
  // The parameters of the item's model and whether it has one.
  std::pair<ModelParams, bool> GetModelMetadata() const { return FirstModelParams(); }

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("purpose", s.Purpose);
    v("type", s.Type);
    v("value", s.Value);
    v("instruction_document_id", s.InstructionDocumentID);
    MetadataFields(s, v);
    v("compaction_config", s.CompactionConfig, json::kOmitEmpty);
    v("recognition_context", s.RecognitionContext, json::kOmitEmpty);
    v("voice_response", s.VoiceResponse, json::kOmitEmpty);
    v("setup_config", s.SetupConfig, json::kOmitEmpty);
  }
};

// One possible outcome of a step.
struct ExpectedOutput {
  std::string ID;  // the id the model names when it selects this outcome
  std::string Key;
  std::vector<OutputItem> OutputItems;
  std::string Condition;  // when this outcome applies, in words for the model

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("key", s.Key);
    v("output_items", s.OutputItems);
    v("condition", s.Condition);
  }
};

struct WorkflowTool {
  std::string Name;
  std::string Description;
  bool ShouldStream = false;  // the tool's output is streamed live
  std::string HandlerKey;

  friend bool operator==(const WorkflowTool&, const WorkflowTool&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("name", s.Name);
    v("description", s.Description);
    v("should_stream", s.ShouldStream);
    v("handler_key", s.HandlerKey);
  }
};

struct WorkflowStep : ModelMetadataRefs {
  std::string ID;
  std::string Title;
  std::string Description;
  std::vector<ExpectedOutput> ExpectedOutputs;
  std::vector<WorkflowTool> Tools;
  std::string Instruction;
  bool NeedUserInput = false;  // the step waits for the user's input first
  std::string UserInputTitle;
  std::vector<Document> Documents;
  Ref<VoiceInputTransformConfig> VoiceInputTransform;

  // The queries below that take an expected-output id resolve it first: an empty id names the
  // step's only expected output when it has exactly one; the expected output is then the first
  // with that id.

  // A copy of the first selected-input-transform item of that expected output.
  std::optional<OutputItem> SelectedInputTransform(std::string_view expected_output_id) const;
  // The recognition context of that item when it has one, else the one of the step's voice
  // input transform, else absent.
  Ref<VoiceRecognitionContextConfig> EffectiveVoiceRecognitionContext(
      std::string_view expected_output_id) const;
  // For the first expected output with exactly this id (not resolved): copies of its
  // direct-response items in order and a copy of its next-step item (the last when there are
  // several); an empty list and absent when nothing matches.
  std::pair<std::vector<OutputItem>, std::optional<OutputItem>> GetExpectedOutputItemsForSession(
      std::string_view expected_output_id) const;
  // Copies of every set-up item over all expected outputs, in order.
  std::vector<OutputItem> SetupItems() const;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("title", s.Title);
    v("description", s.Description);
    v("expected_outputs", s.ExpectedOutputs);
    v("tools", s.Tools);
    v("instruction", s.Instruction);
    v("need_user_input", s.NeedUserInput);
    v("user_input_title", s.UserInputTitle);
    MetadataFields(s, v);
    v("documents", s.Documents);
    v("voice_input_transform", s.VoiceInputTransform, json::kOmitEmpty);
  }

 private:
  const ExpectedOutput* Resolve(std::string_view expected_output_id) const;
};

struct Workflow : ModelMetadataRefs {
  std::string ID;
  std::string Title;
  std::string Description;
  std::vector<WorkflowStep> Steps;
  std::string FirstStepID;
  std::string FinalStepID;
  std::string SystemPromptDocumentID;
  std::string HandlerKey;  // the expected-output handler family
  std::vector<std::string> Tags;
  std::string IconImageMediaID;
  bool NotesEnabled = false;
  std::vector<WorkflowSkill> Skills;
  std::vector<WorkflowHtmlTemplate> HtmlTemplates;
  std::vector<std::string> Addons;
  Ref<WorkflowTheme> Theme;

  // A copy of the step whose id is `FirstStepID`, or absent.
  std::optional<WorkflowStep> GetFirstStep() const;
  // A copy of the step with exactly this id, or absent.
  std::optional<WorkflowStep> GetCurrentStep(std::string_view step_id) const;
  // The media id of the first HTML template whose data schema equals `data_schema` exactly;
  // empty when none does.
  std::string HtmlTemplateMediaID(std::string_view data_schema) const;
  // The same for a workflow that may be absent (absent: empty).
  static std::string HtmlTemplateMediaID(const Workflow* workflow, std::string_view data_schema);
  // Whether a direct-response item of any expected output of any step has a streaming voice
  // response.
  bool HasStreamingVoiceResponse() const;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("title", s.Title);
    v("description", s.Description);
    v("steps", s.Steps);
    v("first_step_id", s.FirstStepID);
    v("final_step_id", s.FinalStepID);
    v("system_prompt_document_id", s.SystemPromptDocumentID);
    MetadataFields(s, v);
    v("handler_key", s.HandlerKey);
    v("tags", s.Tags);
    v("icon_image_media_id", s.IconImageMediaID);
    v("notes_enabled", s.NotesEnabled);
    v("skills", s.Skills, json::kOmitEmpty);
    v("html_templates", s.HtmlTemplates, json::kOmitEmpty);
    v("addons", s.Addons, json::kOmitEmpty);
    v("theme", s.Theme, json::kOmitEmpty);
  }
};

struct RoutineRunRef {
  std::string RoutineID;
  std::string RunID;
  Time ScheduledAt;
  std::string RoutineTitle;

  friend bool operator==(const RoutineRunRef&, const RoutineRunRef&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("routine_id", s.RoutineID);
    v("run_id", s.RunID);
    v("scheduled_at", s.ScheduledAt);
    v("routine_title", s.RoutineTitle, json::kOmitEmpty);
  }
};

struct WorkflowSessionMetadata {
  bool VoiceStreamingEnabled = false;
  Ref<RoutineRunRef> RoutineRun;
  bool FindProjects = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("voice_streaming_enabled", s.VoiceStreamingEnabled);
    v("routine_run", s.RoutineRun, json::kOmitEmpty);
    v("find_projects", s.FindProjects, json::kOmitEmpty);
  }
};

// Where a forked session comes from.
struct ForkOrigin {
  std::string SourceHistoryID;
  std::string CheckpointSessionHistoryItemID;
  std::string SourceConversationID;
  std::string SourceWorkflowTitle;

  friend bool operator==(const ForkOrigin&, const ForkOrigin&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("source_history_id", s.SourceHistoryID);
    v("checkpoint_session_history_item_id", s.CheckpointSessionHistoryItemID);
    v("source_conversation_id", s.SourceConversationID);
    v("source_workflow_title", s.SourceWorkflowTitle);
  }
};

// A step's outcome naming the step that follows.
struct WorkflowStepOutputV2 {
  Time CreatedAt;
  std::string NextStepID;

  friend bool operator==(const WorkflowStepOutputV2&, const WorkflowStepOutputV2&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("created_at", s.CreatedAt);
    v("next_step_id", s.NextStepID);
  }
};

}  // namespace entities
