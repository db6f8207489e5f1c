#include <gtest/gtest.h>

#include "virir/internal/entities/workflow.h"

namespace entities {
namespace {

OutputItem Item(std::string id, OutputItemPurpose purpose) {
  OutputItem item;
  item.ID = std::move(id);
  item.Purpose = purpose;
  return item;
}

ExpectedOutput Output(std::string id, std::vector<OutputItem> items) {
  ExpectedOutput output;
  output.ID = std::move(id);
  output.OutputItems = std::move(items);
  return output;
}

Ref<VoiceRecognitionContextConfig> Context(std::string key) {
  auto context = std::make_shared<VoiceRecognitionContextConfig>();
  context->ContextualStringSetKeys = {std::move(key)};
  return context;
}

TEST(Vocabulary, OutputItemPurpose) {
  EXPECT_EQ(ParseOutputItemPurpose("  NEXT_Step \n").value(), OutputItemPurpose::kNextStep);
  EXPECT_EQ(ParseOutputItemPurpose("setup").value(), OutputItemPurpose::kSetup);
  const auto failed = ParseOutputItemPurpose(" 2");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "invalid output item purpose \" 2\"");
  EXPECT_FALSE(ParseOutputItemPurpose("unspecified").has_value());
  EXPECT_EQ(String(OutputItemPurpose::kSelectedInputTransform), "selected_input_transform");
  EXPECT_EQ(String(static_cast<OutputItemPurpose>(2)), "unspecified");
  EXPECT_EQ(String(static_cast<OutputItemPurpose>(9)), "unspecified");
}

TEST(Vocabulary, SetupRequirementsAndWorkstationUse) {
  EXPECT_EQ(ParseSetupRequirement("GitHub_CLI").value(), SetupRequirement::kGitHubCLI);
  const auto failed = ParseSetupRequirement("  Mixpanel_Sign_In ");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().message(), "invalid setup requirement \"mixpanel_sign_in\"");

  const std::vector<SetupRequirement> known = SetupRequirements();
  ASSERT_EQ(known.size(), 22u);
  EXPECT_EQ(known.front(), SetupRequirement::kCommandLineTools);
  EXPECT_EQ(known.back(), SetupRequirement::kWorkflowAddons);
  for (const SetupRequirement requirement : known) {
    EXPECT_NE(static_cast<int>(requirement), 20);
    EXPECT_FALSE(Title(requirement).empty());
  }
  EXPECT_EQ(Title(SetupRequirement::kWorkstationUse), "How you'll use `direri`");
  EXPECT_EQ(String(static_cast<SetupRequirement>(20)), "unspecified");
  EXPECT_EQ(Title(static_cast<SetupRequirement>(20)), "");

  EXPECT_EQ(ParseWorkstationUse(" Other_Work ").value(), WorkstationUse::kOtherWork);
  EXPECT_EQ(ParseWorkstationUse("Hobby").error().message(),
            "invalid workstation use \"hobby\"; use building_software or other_work");
  EXPECT_EQ(String(static_cast<WorkstationUse>(5)), "unspecified");
}

TEST(WorkflowStep, ResolvesAnEmptyExpectedOutputIdOnlyForASingleOutput) {
  OutputItem transform = Item("t", OutputItemPurpose::kSelectedInputTransform);
  transform.RecognitionContext = Context("item-words");
  WorkflowStep one;
  one.ExpectedOutputs = {
      Output("only", {Item("r", OutputItemPurpose::kDirectResponse), transform})};
  ASSERT_TRUE(one.SelectedInputTransform("").has_value());
  EXPECT_EQ(one.SelectedInputTransform("")->ID, "t");
  EXPECT_EQ(one.EffectiveVoiceRecognitionContext("")->ContextualStringSetKeys.front(),
            "item-words");

  WorkflowStep two = one;
  two.ExpectedOutputs.push_back(Output("other", {}));
  two.VoiceInputTransform = std::make_shared<VoiceInputTransformConfig>();
  two.VoiceInputTransform->RecognitionContext = Context("step-words");
  EXPECT_FALSE(two.SelectedInputTransform("").has_value());
  EXPECT_EQ(two.EffectiveVoiceRecognitionContext("")->ContextualStringSetKeys.front(),
            "step-words");
  EXPECT_EQ(two.EffectiveVoiceRecognitionContext("only")->ContextualStringSetKeys.front(),
            "item-words");

  WorkflowStep bare;
  EXPECT_EQ(bare.EffectiveVoiceRecognitionContext("x"), nullptr);
}

TEST(WorkflowStep, ItemsForSessionAndSetupItems) {
  WorkflowStep step;
  step.ExpectedOutputs = {
      Output("", {Item("s1", OutputItemPurpose::kSetup)}),
      Output(
          "a",
          {Item("r1", OutputItemPurpose::kDirectResponse), Item("n1", OutputItemPurpose::kNextStep),
           Item("r2", OutputItemPurpose::kDirectResponse), Item("n2", OutputItemPurpose::kNextStep),
           Item("s2", OutputItemPurpose::kSetup)}),
      Output("a", {Item("ignored", OutputItemPurpose::kDirectResponse)}),
  };
  const auto [responses, next] = step.GetExpectedOutputItemsForSession("a");
  ASSERT_EQ(responses.size(), 2u);
  EXPECT_EQ(responses[0].ID, "r1");
  EXPECT_EQ(responses[1].ID, "r2");
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->ID, "n2");

  // Not resolved: the empty id names the output whose id is empty.
  const auto [empty_responses, empty_next] = step.GetExpectedOutputItemsForSession("");
  EXPECT_TRUE(empty_responses.empty());
  EXPECT_FALSE(empty_next.has_value());
  EXPECT_TRUE(step.GetExpectedOutputItemsForSession("missing").first.empty());

  const std::vector<OutputItem> setup = step.SetupItems();
  ASSERT_EQ(setup.size(), 2u);
  EXPECT_EQ(setup[0].ID, "s1");
  EXPECT_EQ(setup[1].ID, "s2");
}

TEST(Workflow, StepsTemplatesAndStreaming) {
  Workflow workflow;
  WorkflowStep first;
  first.ID = "one";
  workflow.Steps = {first};
  workflow.FirstStepID = "one";
  workflow.HtmlTemplates = {{"Report", "m1"}, {"report", "m2"}, {"report", "m3"}};
  EXPECT_EQ(workflow.GetFirstStep()->ID, "one");
  EXPECT_FALSE(workflow.GetCurrentStep("One").has_value());
  EXPECT_EQ(workflow.HtmlTemplateMediaID("report"), "m2");
  EXPECT_EQ(workflow.HtmlTemplateMediaID("REPORT"), "");
  EXPECT_EQ(Workflow::HtmlTemplateMediaID(nullptr, "report"), "");

  EXPECT_FALSE(workflow.HasStreamingVoiceResponse());
  OutputItem response = Item("r", OutputItemPurpose::kDirectResponse);
  response.VoiceResponse = std::make_shared<VoiceResponseConfig>();
  response.VoiceResponse->Enabled = true;
  response.VoiceResponse->Gemini = std::make_shared<GeminiVoiceResponseConfig>();
  response.VoiceResponse->Gemini->StreamingEnabled = true;
  response.VoiceResponse->Gemini->Voice = "Kore";
  OutputItem next_step = response;
  next_step.Purpose = OutputItemPurpose::kNextStep;
  workflow.Steps[0].ExpectedOutputs = {Output("a", {next_step})};
  EXPECT_FALSE(workflow.HasStreamingVoiceResponse());
  workflow.Steps[0].ExpectedOutputs[0].OutputItems.push_back(response);
  EXPECT_TRUE(workflow.HasStreamingVoiceResponse());
}

TEST(VoiceResponseConfig, StreamingRules) {
  EXPECT_FALSE(VoiceResponseConfig::Streaming(nullptr));
  VoiceResponseConfig config;
  config.Enabled = true;
  config.Gemini = std::make_shared<GeminiVoiceResponseConfig>();
  config.Gemini->StreamingEnabled = true;
  config.Gemini->Voice = "Puck";
  EXPECT_TRUE(config.Streaming());
  // A blank ElevenLabs voice does not stream, and the Gemini voice is not looked at then.
  config.ElevenLabs = std::make_shared<ElevenLabsVoiceResponseConfig>();
  config.ElevenLabs->StreamingEnabled = true;
  config.ElevenLabs->VoiceID = " \t";
  EXPECT_FALSE(config.Streaming());
  config.ElevenLabs->VoiceID = "voice";
  EXPECT_TRUE(config.Streaming());
  config.Enabled = false;
  EXPECT_FALSE(config.Streaming());

  VoiceResponseConfig system;
  system.Enabled = true;
  system.System = std::make_shared<SystemVoiceResponseConfig>();
  EXPECT_FALSE(system.Streaming());
}

TEST(OutputItem, SetModelSharesTheReferences) {
  OutputItem item;
  item.GroqMetadata = std::make_shared<GroqModelMetadata>();
  LLMModel model;
  model.OpenAIMetadata = std::make_shared<OpenAIModelMetadata>();
  model.OpenAIMetadata->RawModelName = "gpt";
  item.SetModel(model);
  EXPECT_EQ(item.OpenAIMetadata, model.OpenAIMetadata);
  EXPECT_EQ(item.GroqMetadata, nullptr);
  const auto [params, present] = item.GetModelMetadata();
  EXPECT_TRUE(present);
  EXPECT_EQ(params.RawModelName, "gpt");

  const auto [none, absent] = VoiceInputTransformConfig::GetModelMetadata(nullptr);
  EXPECT_FALSE(absent);
  EXPECT_EQ(none, ModelParams{});
}

}  // namespace
}  // namespace entities
