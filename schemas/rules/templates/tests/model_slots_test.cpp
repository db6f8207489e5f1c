#include "schemas/rules/templates/model_slots.h"

#include <gtest/gtest.h>

#include "testkit/text_proto.h"

namespace rules::templates {
namespace {

using ::templates::v1::ModelSlot;
using ::templates::v1::RecommendedModel;
using testkit::ParseTextProto;
using ::workflows::v1::Workflow;

Workflow SampleWorkflow() {
  return ParseTextProto<Workflow>(R"pb(
    openai_metadata { raw_model_name: "gpt-default" }
    steps {
      id: "s1"
      expected_outputs {
        output_items { id: "i1" }
        output_items {
          id: "i2"
          groq_metadata {}
        }
      }
      voice_input_transform { instruction_document_id: "d" }
    }
    steps { id: "s2" }
  )pb");
}

TEST(ModelSlotsTest, ValidityAndEquality) {
  EXPECT_FALSE(IsValidSlot(ModelSlot()));
  EXPECT_FALSE(IsValidSlot(ParseTextProto<ModelSlot>("workflow_default: false")));
  EXPECT_FALSE(IsValidSlot(ParseTextProto<ModelSlot>("step_id: \"\"")));
  EXPECT_TRUE(IsValidSlot(ParseTextProto<ModelSlot>("workflow_default: true")));
  EXPECT_TRUE(IsValidSlot(ParseTextProto<ModelSlot>("output_item_id: \"i\"")));

  EXPECT_TRUE(SameSlot(ParseTextProto<ModelSlot>("step_id: \"a\""),
                       ParseTextProto<ModelSlot>("step_id: \"a\"")));
  EXPECT_FALSE(SameSlot(ParseTextProto<ModelSlot>("step_id: \"a\""),
                        ParseTextProto<ModelSlot>("voice_input_transform_step_id: \"a\"")));
  EXPECT_FALSE(SameSlot(ParseTextProto<ModelSlot>("step_id: \"a\""),
                        ParseTextProto<ModelSlot>("step_id: \"b\"")));
}

TEST(ModelSlotsTest, EverySlotOfAWorkflow) {
  std::vector<std::string> slots;
  for (const ModelSlot& slot : SlotsOf(SampleWorkflow())) slots.push_back(slot.ShortDebugString());
  EXPECT_EQ(slots,
            (std::vector<std::string>{"workflow_default: true", "step_id: \"s1\"",
                                      "output_item_id: \"i1\"", "output_item_id: \"i2\"",
                                      "voice_input_transform_step_id: \"s1\"", "step_id: \"s2\""}));
}

TEST(ModelSlotsTest, ReadAndSetEachKindOfSlot) {
  Workflow workflow = SampleWorkflow();
  const auto model =
      ParseTextProto<RecommendedModel>(R"pb(anthropic_metadata { raw_model_name: "c" })pb");
  const char* slots[] = {"workflow_default: true", "step_id: \"s2\"", "output_item_id: \"i2\"",
                         "voice_input_transform_step_id: \"s1\""};
  for (const char* text : slots) {
    const auto slot = ParseTextProto<ModelSlot>(text);
    ASSERT_TRUE(SetSlotModel(&workflow, slot, model)) << text;
    const auto* chosen = SlotModel(workflow, slot);
    ASSERT_NE(chosen, nullptr) << text;
    EXPECT_EQ(chosen->GetDescriptor()->name(), "AnthropicModelMetadata") << text;
  }
  // The whole choice was replaced: the default is no longer an OpenAI model.
  EXPECT_FALSE(workflow.has_openai_metadata());
  EXPECT_EQ(SlotModel(workflow, ParseTextProto<ModelSlot>("output_item_id: \"i1\"")), nullptr);
}

TEST(ModelSlotsTest, SlotsThatNameNothing) {
  Workflow workflow = SampleWorkflow();
  const auto model = ParseTextProto<RecommendedModel>(R"pb(ollama_metadata {})pb");
  struct Case {
    const char* slot;
    std::string error;
  };
  const Case cases[] = {
      {"step_id: \"nope\"", "the workflow has no step \"nope\""},
      {"output_item_id: \"nope\"", "the workflow has no output item \"nope\""},
      {"voice_input_transform_step_id: \"s2\"",
       "the workflow has no step \"s2\" with a voice-input transform"},
      {"", "the model slot names no place in the workflow"},
  };
  for (const Case& c : cases) {
    auto result = SetSlotModel(&workflow, ParseTextProto<ModelSlot>(c.slot), model);
    ASSERT_FALSE(result.has_value()) << c.slot;
    EXPECT_EQ(result.error().message(), c.error);
  }
  EXPECT_FALSE(workflow.steps(1).has_voice_input_transform()) << "nothing was created";
}

}  // namespace
}  // namespace rules::templates
