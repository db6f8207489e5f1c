#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "virir/internal/entities/serializers/workflow.h"
#include "virir/internal/entities/serializers/workflow_file.h"

namespace serializers {
namespace {

using entities::OutputItemPurpose;
using entities::Ref;
using entities::Time;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

// A release-notes workflow as the server could hold it, with every kind of part.
entities::Workflow SampleWorkflow() {
  entities::Workflow workflow;
  workflow.ID = "01HZX4K6W2Q8Y3N5B7C9D1F3G5";
  workflow.Title = "Release notes";
  workflow.Description = "Collects the merged changes & writes the notes <draft>.";
  workflow.FirstStepID = "collect";
  workflow.FinalStepID = "write";
  workflow.SystemPromptDocumentID = "doc-system";
  workflow.OpenAIMetadata = std::make_shared<entities::OpenAIModelMetadata>();
  workflow.OpenAIMetadata->RawModelName = "gpt-5";
  workflow.OpenAIMetadata->Temperature = 0.7f;
  workflow.OpenAIMetadata->TopP = 1;
  workflow.OpenAIMetadata->ReasoningEffort = "medium";
  workflow.OpenAIMetadata->UseWebSearch = true;
  workflow.OpenAIMetadata->WebSearchInstructionDocID = "doc-search";
  workflow.HandlerKey = "workflow_virir";
  workflow.Tags = {"release", "writing"};
  workflow.IconImageMediaID = "media-icon";
  workflow.NotesEnabled = true;
  workflow.Skills = {{"doc-style"}};
  workflow.HtmlTemplates = {{"release-notes/v1", "media-template"}};
  workflow.Addons = {"changelog"};
  workflow.Theme = std::make_shared<entities::WorkflowTheme>();
  workflow.Theme->ThemeID = "dusk";
  workflow.Theme->Revision = 3;
  workflow.Theme->BrandMarks = 1;

  entities::WorkflowStep collect;
  collect.ID = "collect";
  collect.Title = "Collect changes";
  collect.Description = "Reads the merged pull requests.";
  collect.Tools = {{"git_log", "Lists the merged changes", true, ""}};
  collect.Instruction = "List every change since the last tag.";
  collect.NeedUserInput = true;
  collect.UserInputTitle = "Which release?";
  collect.AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
  collect.AnthropicMetadata->CredentialSource = entities::kCredentialSourceSubscription;
  collect.AnthropicMetadata->RawModelName = "claude-sonnet";
  collect.AnthropicMetadata->Temperature = 0.3f;
  collect.AnthropicMetadata->ThinkingBudgetTokens = 4096;
  entities::Document document;
  document.ID = "doc-1";
  document.UserID = "user-1";
  document.Title = "Style";
  document.Content = "Short lines.";
  document.CreatedAt = Time::FromUnix(1714557600, 120000000);
  document.UpdatedAt = Time::FromUnix(1714557600);
  document.Tags = {"style"};
  document.Key = "style";
  collect.Documents = {document};
  collect.VoiceInputTransform = std::make_shared<entities::VoiceInputTransformConfig>();
  collect.VoiceInputTransform->InstructionDocumentID = "doc-voice";
  collect.VoiceInputTransform->GroqMetadata = std::make_shared<entities::GroqModelMetadata>();
  collect.VoiceInputTransform->GroqMetadata->RawModelName = "llama-fast";
  collect.VoiceInputTransform->RecognitionContext =
      std::make_shared<entities::VoiceRecognitionContextConfig>();
  collect.VoiceInputTransform->RecognitionContext->ContextualStringSetKeys = {"product-names"};
  collect.VoiceInputTransform->AutoSubmit = true;

  entities::OutputItem summary;
  summary.ID = "summary";
  summary.Purpose = OutputItemPurpose::kDirectResponse;
  summary.Type = "markdown";
  summary.Value = "Summarise the changes.";
  summary.CompactionConfig = std::make_shared<entities::CompactionConfig>();
  summary.CompactionConfig->AutoCompactionEnabled = true;
  summary.CompactionConfig->ReserveTokenCount = 16000;
  summary.CompactionConfig->RetainedTailTokenCount = 8000;
  summary.VoiceResponse = std::make_shared<entities::VoiceResponseConfig>();
  summary.VoiceResponse->Enabled = true;
  summary.VoiceResponse->ElevenLabs = std::make_shared<entities::ElevenLabsVoiceResponseConfig>();
  summary.VoiceResponse->ElevenLabs->VoiceID = "voice-7";
  summary.VoiceResponse->ElevenLabs->Stability = 0.5f;
  summary.VoiceResponse->ElevenLabs->StreamingEnabled = true;
  entities::OutputItem next;
  next.ID = "to-write";
  next.Purpose = OutputItemPurpose::kNextStep;
  next.Value = "write";
  entities::ExpectedOutput ready;
  ready.ID = "ready";
  ready.Key = "ready";
  ready.OutputItems = {summary, next};
  ready.Condition = "The changes are listed.";
  collect.ExpectedOutputs = {ready};

  entities::WorkflowStep write;
  write.ID = "write";
  write.Title = "Write the notes";
  entities::OutputItem setup;
  setup.ID = "setup";
  setup.Purpose = OutputItemPurpose::kSetup;
  setup.SetupConfig = std::make_shared<entities::SetupConfig>();
  setup.SetupConfig->Requirements = {entities::SetupRequirement::kGitHubCLI,
                                     entities::SetupRequirement::kGitHubSignIn};
  entities::OutputItem notes;
  notes.ID = "notes";
  notes.Purpose = OutputItemPurpose::kDirectResponse;
  notes.InstructionDocumentID = "doc-notes";
  notes.OllamaMetadata = std::make_shared<entities::OllamaModelMetadata>();
  notes.OllamaMetadata->RawModelName = "qwen3";
  notes.OllamaMetadata->ContextSize = 32768;
  entities::ExpectedOutput written;
  written.ID = "written";
  written.OutputItems = {setup, notes};
  write.ExpectedOutputs = {written};

  workflow.Steps = {collect, write};
  return workflow;
}

TEST(WorkflowConversion, SampleWorkflowDocumentIsByteExact) {
  const Serializer serializer;
  const entities::Workflow workflow = SampleWorkflow();
  const auto json = serializer.ToJSON(&workflow);
  ASSERT_TRUE(json.has_value()) << json.error().message();
  const std::filesystem::path golden =
      std::filesystem::path(ENTITIES_TEST_DATA) / "sample_workflow.json";
  if (std::getenv("DIRERI_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(golden, std::ios::binary) << *json;
  }
  EXPECT_EQ(*json, ReadFile(golden));

  // The document reads back into the same workflow and writes the same bytes again.
  const auto read = serializer.FromJSON(*json);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(serializer.ToJSON(read->get()).value(), *json);
}

TEST(WorkflowConversion, MessageRoundTripDropsOnlyInstructionAndDocuments) {
  const Serializer serializer;
  entities::Workflow workflow = SampleWorkflow();
  const auto message = serializer.ToProto(&workflow);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ((*message)->default_model_metadata_case(), workflows::v1::Workflow::kOpenaiMetadata);
  EXPECT_EQ((*message)->steps(0).step_model_metadata_case(),
            workflows::v1::WorkflowStep::kAnthropicMetadata);
  EXPECT_TRUE((*message)->steps(0).tools(0).should_stream_output());

  const auto back = serializer.FromProto(&**message);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ((*back)->Steps[0].Instruction, "");
  EXPECT_TRUE((*back)->Steps[0].Documents.empty());
  for (entities::WorkflowStep& step : workflow.Steps) {
    step.Instruction.clear();
    step.Documents.clear();
  }
  EXPECT_EQ(serializer.ToJSON(back->get()).value(), serializer.ToJSON(&workflow).value());
}

TEST(WorkflowConversion, FirstModelMetadataWinsAndTheMessageChoiceComesBack) {
  const Serializer serializer;
  entities::OutputItem item;
  item.FireworksMetadata = std::make_shared<entities::FireworksModelMetadata>();
  item.OpenRouterMetadata = std::make_shared<entities::OpenRouterModelMetadata>();
  item.Purpose = static_cast<OutputItemPurpose>(2);
  const auto message = serializer.OutputItemToProto(&item);
  EXPECT_EQ(message->output_model_metadata_case(), workflows::v1::OutputItem::kFireworksMetadata);
  EXPECT_EQ(message->purpose(), 2);
  EXPECT_EQ(serializer.OutputItemFromProto(&*message)->Purpose, item.Purpose);

  workflows::v1::WorkflowStep step;
  step.mutable_anthropic_metadata()->set_raw_model_name("claude");
  const auto read = serializer.WorkflowStepFromProto(&step);
  ASSERT_NE((*read)->AnthropicMetadata, nullptr);
  EXPECT_EQ((*read)->OpenAIMetadata, nullptr);
  EXPECT_EQ((*read)->OllamaMetadata, nullptr);
}

TEST(WorkflowConversion, WorkflowDropsFieldsWithoutAnEntityForm) {
  const Serializer serializer;
  workflows::v1::Workflow message;
  message.set_creator_id("creator");
  message.set_scene_key("scene");
  message.set_assistant(true);
  message.add_steps()
      ->add_expected_outputs()
      ->add_output_items()
      ->mutable_voice_response()
      ->mutable_elevenlabs()
      ->set_voice_name("Rachel");
  message.mutable_steps(0)
      ->mutable_expected_outputs(0)
      ->mutable_output_items(0)
      ->mutable_openai_metadata()
      ->set_model_type(models::v1::OPENAI_MODEL_GPT5);
  const auto entity = serializer.FromProto(&message);
  const auto again = serializer.ToProto(entity->get());
  EXPECT_EQ((*again)->creator_id(), "");
  EXPECT_EQ((*again)->scene_key(), "");
  EXPECT_FALSE((*again)->assistant());
  const workflows::v1::OutputItem& item = (*again)->steps(0).expected_outputs(0).output_items(0);
  EXPECT_EQ(item.voice_response().elevenlabs().voice_name(), "");
  EXPECT_EQ(item.openai_metadata().model_type(), models::v1::OPENAI_MODEL_UNSPECIFIED);
}

TEST(WorkflowConversion, VoiceResponseSynthesizerAndOptionalFloats) {
  entities::VoiceResponseConfig config;
  config.Gemini = std::make_shared<entities::GeminiVoiceResponseConfig>();
  config.System = std::make_shared<entities::SystemVoiceResponseConfig>();
  config.System->Rate = 0.0f;
  config.InstructionDocumentID = "doc";
  const auto message = VoiceResponseToProto(&config);
  EXPECT_EQ(message->synthesizer_case(), common::v1::VoiceResponseConfig::kSystem);
  EXPECT_TRUE(message->system().has_rate());
  EXPECT_FALSE(message->system().has_volume());
  const auto back = VoiceResponseFromProto(&*message);
  EXPECT_EQ(back->System->Rate, 0.0f);
  EXPECT_FALSE(back->System->Volume.has_value());
  EXPECT_EQ(back->Gemini, nullptr);
  EXPECT_EQ(back->InstructionDocumentID, "doc");
  EXPECT_EQ(VoiceResponseFromProto(nullptr), nullptr);
}

TEST(WorkflowConversion, StepOutputTimes) {
  const Serializer serializer;
  const entities::WorkflowStepOutputV2 output{Time(), "next"};
  const auto message = serializer.WorkflowStepOutputV2ToProto(&output);
  EXPECT_EQ((*message)->created_at().seconds(), -62135596800);
  EXPECT_EQ((*message)->created_at().nanos(), 0);
  EXPECT_EQ((*message)->llm_conversations_size(), 0);

  workflows::v1::WorkflowStepOutputV2 schema;
  schema.set_next_step_id("n");
  schema.add_llm_conversations()->set_id("c");
  const auto read = serializer.WorkflowStepOutputV2FromProto(&schema);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE((*read)->CreatedAt.IsZero());
  EXPECT_EQ((*read)->NextStepID, "n");
}

TEST(WorkflowConversion, ListsAndNullRecords) {
  const Serializer serializer;
  EXPECT_FALSE(serializer.ToProto(nullptr)->has_value());
  EXPECT_EQ(*serializer.FromProto(nullptr), nullptr);
  EXPECT_FALSE(serializer.OutputItemToProto(nullptr).has_value());
  const auto messages = serializer.WorkflowsToProto({SampleWorkflow(), entities::Workflow{}});
  ASSERT_EQ(messages->size(), 2u);
  google::protobuf::RepeatedPtrField<workflows::v1::Workflow> schema(messages->begin(),
                                                                     messages->end());
  const auto back = serializer.WorkflowsFromProto(schema);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[0].Title, "Release notes");
}

TEST(WorkflowConversion, JsonFailures) {
  const Serializer serializer;
  EXPECT_EQ(serializer.ToJSON(nullptr).value(), "");
  entities::Workflow workflow;
  workflow.OpenAIMetadata = std::make_shared<entities::OpenAIModelMetadata>();
  workflow.OpenAIMetadata->TopP = INFINITY;
  EXPECT_EQ(serializer.ToJSON(&workflow).error().message(),
            "failed to marshal to JSON: json: unsupported value: +Inf");
  const auto bad = serializer.FromJSON(R"({"steps": {}})");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(
      bad.error().message(),
      "failed to unmarshal JSON: json: cannot unmarshal object into field steps of type array");
  EXPECT_TRUE(
      serializer.FromJSON("not json").error().message().starts_with("failed to unmarshal JSON: "));
  const auto loose = serializer.FromJSON(R"({"ID": "w", "Steps": [{"ID": "s", "extra": 1}]})");
  ASSERT_TRUE(loose.has_value());
  EXPECT_EQ((*loose)->ID, "w");
  EXPECT_EQ((*loose)->Steps.at(0).ID, "s");
}

TEST(WorkflowConversion, JsonFiles) {
  const Serializer serializer;
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() /
      ("entities-test-" + std::to_string(::getpid()) + "-" +
       ::testing::UnitTest::GetInstance()->current_test_info()->name());
  std::filesystem::create_directories(directory);
  const std::filesystem::path path = directory / "workflow.json";
  std::ofstream(path) << "old content that is longer than the new one";
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);

  const auto mode = [](const std::filesystem::path& of) {
    struct stat info {};
    EXPECT_EQ(::stat(of.c_str(), &info), 0);
    return info.st_mode & 0777;
  };
  const entities::Workflow workflow = SampleWorkflow();
  ASSERT_TRUE(WriteWorkflowFile(&workflow, path).has_value());
  EXPECT_EQ(ReadFile(path), serializer.ToJSON(&workflow).value());
  EXPECT_EQ(mode(path), 0640u);  // the replaced file's mode is kept
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_EQ((*ReadWorkflowFile(path))->Title, "Release notes");

  ASSERT_TRUE(WriteWorkflowFile(nullptr, path).has_value());
  EXPECT_EQ(ReadFile(path), "");

  const std::filesystem::path created = directory / "new.json";
  ASSERT_TRUE(WriteWorkflowFile(&workflow, created).has_value());
  EXPECT_EQ(mode(created), 0644u);

  const std::filesystem::path missing = directory / "missing.json";
  EXPECT_EQ(ReadWorkflowFile(missing).error().message(), "failed to read file " + missing.string() +
                                                             ": open " + missing.string() +
                                                             ": no such file or directory");
  EXPECT_EQ(ReadWorkflowFile(directory).error().message(),
            "failed to read file " + directory.string() + ": read " + directory.string() +
                ": is a directory");
  const std::filesystem::path unwritable = directory / "no-such-dir" / "w.json";
  EXPECT_TRUE(WriteWorkflowFile(&workflow, unwritable)
                  .error()
                  .message()
                  .starts_with("failed to write file " + unwritable.string() + ": "));
  std::filesystem::remove_all(directory);
}

}  // namespace
}  // namespace serializers
