#include "schemas/rules/workflows/model_choice.h"

#include <gtest/gtest.h>

#include "testkit/text_proto.h"

namespace rules::workflows {
namespace {

using testkit::ParseTextProto;
using ::workflows::v1::ExpectedOutput;
using ::workflows::v1::OutputItem;
using ::workflows::v1::Workflow;
using ::workflows::v1::WorkflowStep;

TEST(ModelChoiceTest, EveryHolderNamesTheNineMembersInOrder) {
  const google::protobuf::Descriptor* holders[] = {
      Workflow::descriptor(), WorkflowStep::descriptor(), OutputItem::descriptor(),
      ::workflows::v1::VoiceInputTransformConfig::descriptor()};
  const std::string_view choices[] = {kWorkflowModelChoice, kStepModelChoice,
                                      kOutputItemModelChoice, kTransformModelChoice};
  for (int h = 0; h < 4; ++h) {
    const auto* oneof = holders[h]->FindOneofByName(std::string(choices[h]));
    ASSERT_NE(oneof, nullptr) << choices[h];
    ASSERT_EQ(oneof->field_count(), 9);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(oneof->field(i)->name(), kModelChoiceMembers[i]);
  }
}

TEST(ModelChoiceTest, StepModelFallsBackToTheWorkflowDefault) {
  Workflow workflow = ParseTextProto<Workflow>(R"pb(
    anthropic_metadata { raw_model_name: "default" }
    steps { id: "plain" }
    steps {
      id: "own"
      groq_metadata { raw_model_name: "step" }
    }
  )pb");
  const auto* plain = EffectiveStepModel(workflow, workflow.steps(0));
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->GetDescriptor()->name(), "AnthropicModelMetadata");
  const auto* own = EffectiveStepModel(workflow, workflow.steps(1));
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->GetDescriptor()->name(), "GroqModelMetadata");
  EXPECT_EQ(ChosenModelMember(workflow.steps(1), kStepModelChoice), "groq_metadata");

  workflow.clear_default_model_metadata();
  EXPECT_EQ(EffectiveStepModel(workflow, workflow.steps(0)), nullptr);
  EXPECT_EQ(ChosenModelMember(workflow.steps(0), kStepModelChoice), "");
}

TEST(ModelChoiceTest, CopyReplacesTheWholeChoice) {
  const auto from =
      ParseTextProto<OutputItem>(R"pb(ollama_metadata { raw_model_name: "llama" })pb");
  WorkflowStep step =
      ParseTextProto<WorkflowStep>(R"pb(openai_metadata { raw_model_name: "gpt" })pb");
  ASSERT_TRUE(CopyModelChoice(from, kOutputItemModelChoice, &step, kStepModelChoice));
  EXPECT_FALSE(step.has_openai_metadata());
  EXPECT_EQ(step.ollama_metadata().raw_model_name(), "llama");

  ASSERT_TRUE(CopyModelChoice(OutputItem(), kOutputItemModelChoice, &step, kStepModelChoice));
  EXPECT_EQ(step.step_model_metadata_case(), WorkflowStep::STEP_MODEL_METADATA_NOT_SET);

  EXPECT_FALSE(CopyModelChoice(from, "no_such_choice", &step, kStepModelChoice));
}

TEST(ModelChoiceTest, DirectResponseNeedsAModelUnlessTheSessionHasOne) {
  OutputItem item;
  item.set_id("item-7");
  auto missing = CheckDirectResponseModel(item, false);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "response output item item-7 has no model metadata");
  EXPECT_TRUE(CheckDirectResponseModel(item, true).has_value());
  item.mutable_deepseek_metadata();
  EXPECT_TRUE(CheckDirectResponseModel(item, false).has_value());
}

TEST(ModelChoiceTest, SelectedTransformItemReplacesTheStepTransform) {
  const auto step = ParseTextProto<WorkflowStep>(R"pb(
    voice_input_transform {
      instruction_document_id: "step-doc"
      gemini_metadata {}
      recognition_context { contextual_string_set_keys: "step" }
    }
    expected_outputs {
      id: "with"
      output_items { id: "r" purpose: OUTPUT_ITEM_PURPOSE_DIRECT_RESPONSE }
      output_items {
        id: "t"
        purpose: OUTPUT_ITEM_PURPOSE_SELECTED_INPUT_TRANSFORM
        instruction_document_id: "item-doc"
        openai_metadata {}
        recognition_context { contextual_string_set_keys: "item" }
      }
    }
    expected_outputs { id: "without" }
  )pb");
  auto before = InputTransformFor(step, nullptr);
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(before->has_value());
  EXPECT_EQ((*before)->instruction_document_id, "step-doc");
  EXPECT_EQ((*before)->step_transform, &step.voice_input_transform());

  auto with = InputTransformFor(step, &step.expected_outputs(0));
  ASSERT_TRUE(with.has_value() && with->has_value());
  EXPECT_EQ((*with)->item->id(), "t");
  EXPECT_EQ((*with)->instruction_document_id, "item-doc");
  EXPECT_EQ((*with)->model->GetDescriptor()->name(), "OpenAIModelMetadata");
  EXPECT_EQ((*with)->recognition_context->contextual_string_set_keys(0), "item");

  auto without = InputTransformFor(step, &step.expected_outputs(1));
  ASSERT_TRUE(without.has_value() && without->has_value());
  EXPECT_EQ((*without)->instruction_document_id, "step-doc");

  auto none = InputTransformFor(WorkflowStep(), nullptr);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
}

TEST(ModelChoiceTest, TransformsWithoutAModelFail) {
  auto step = ParseTextProto<WorkflowStep>(R"pb(
    voice_input_transform { instruction_document_id: "doc" }
    expected_outputs {
      output_items { id: "t9" purpose: OUTPUT_ITEM_PURPOSE_SELECTED_INPUT_TRANSFORM }
    }
  )pb");
  auto item = InputTransformFor(step, &step.expected_outputs(0));
  ASSERT_FALSE(item.has_value());
  EXPECT_EQ(item.error().message(), "selected input transform t9 has no model metadata");
  auto own = InputTransformFor(step, nullptr);
  ASSERT_FALSE(own.has_value());
  EXPECT_EQ(own.error().message(), "voice input transform has no model metadata");
}

}  // namespace
}  // namespace rules::workflows
