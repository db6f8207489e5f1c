#include "schemas/rules/workflows/update_mask.h"

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include "testkit/text_proto.h"
#include "workflows/v1/workflows_api.pb.h"

namespace rules::workflows {
namespace {

using testkit::ParseTextProto;
using ::workflows::v1::Workflow;
using ::workflows::v1::WorkflowStep;

google::protobuf::FieldMask Mask(std::initializer_list<std::string_view> paths) {
  return MaskOf(std::span<const std::string_view>(paths.begin(), paths.size()));
}

TEST(UpdateMaskTest, EveryClientPathIsValid) {
  EXPECT_TRUE(ValidateUpdateMask(*Workflow::descriptor(), MaskOf(kAppWorkflowPaths)));
  EXPECT_TRUE(ValidateUpdateMask(*Workflow::descriptor(), MaskOf(kCommandWorkflowPaths)));
  EXPECT_TRUE(ValidateUpdateMask(*Workflow::descriptor(), MaskOf(kImportWorkflowPaths)));
  EXPECT_TRUE(ValidateUpdateMask(*Workflow::descriptor(), Mask({kImportSceneKeyPath})));
  EXPECT_TRUE(ValidateUpdateMask(*WorkflowStep::descriptor(), MaskOf(kAppStepPaths)));
}

TEST(UpdateMaskTest, InvalidPaths) {
  struct Case {
    const google::protobuf::Descriptor* type;
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {Workflow::descriptor(), "openai_metadata",
       "\"openai_metadata\" is part of the choice \"default_model_metadata\" of Workflow: name "
       "the choice"},
      {Workflow::descriptor(), "step_model_metadata",
       "\"step_model_metadata\" is not a field of Workflow"},
      {Workflow::descriptor(), "theme.revision", "\"theme.revision\" is not a field of Workflow"},
      {Workflow::descriptor(), "", "\"\" is not a field of Workflow"},
      {Workflow::descriptor(), "Title", "\"Title\" is not a field of Workflow"},
      {WorkflowStep::descriptor(), "default_model_metadata",
       "\"default_model_metadata\" is not a field of WorkflowStep"},
  };
  for (const Case& c : cases) {
    auto result = ValidateUpdateMask(*c.type, Mask({c.path}));
    ASSERT_FALSE(result.has_value()) << c.path;
    EXPECT_EQ(result.error().message(), c.error);
    EXPECT_TRUE(result.error().Is(kInvalidUpdatePath));
  }
}

TEST(UpdateMaskTest, ApplyChangesOnlyMaskedFieldsAndReplacesWhole) {
  Workflow target = ParseTextProto<Workflow>(R"pb(
    title: "Old"
    description: "Keep me"
    tags: "a"
    tags: "b"
    theme { theme_id: "t1" revision: 4 appearance: "dark" }
    openai_metadata { raw_model_name: "gpt" }
    notes_enabled: true
  )pb");
  const Workflow source = ParseTextProto<Workflow>(R"pb(
    title: "New"
    description: "Ignored"
    tags: "c"
    theme { theme_id: "t2" }
    anthropic_metadata { raw_model_name: "claude" }
  )pb");
  ASSERT_TRUE(
      ApplyUpdateMask(Mask({"title", "tags", "theme", "default_model_metadata", "notes_enabled"}),
                      source, &target));
  const Workflow expected = ParseTextProto<Workflow>(R"pb(
    title: "New"
    description: "Keep me"
    tags: "c"
    theme { theme_id: "t2" }
    anthropic_metadata { raw_model_name: "claude" }
  )pb");
  EXPECT_EQ(target.SerializeAsString(), expected.SerializeAsString()) << target.DebugString();
}

TEST(UpdateMaskTest, AMaskedChoiceThatTheSourceLeavesEmptyIsCleared) {
  WorkflowStep target = ParseTextProto<WorkflowStep>(R"pb(title: "t"
                                                          groq_metadata {})pb");
  ASSERT_TRUE(ApplyUpdateMask(Mask({"step_model_metadata"}), WorkflowStep(), &target));
  EXPECT_EQ(target.step_model_metadata_case(), WorkflowStep::STEP_MODEL_METADATA_NOT_SET);
  EXPECT_EQ(target.title(), "t");
}

TEST(UpdateMaskTest, AnInvalidMaskChangesNothing) {
  Workflow target = ParseTextProto<Workflow>(R"pb(title: "Old")pb");
  const Workflow source = ParseTextProto<Workflow>(R"pb(title: "New")pb");
  EXPECT_FALSE(ApplyUpdateMask(Mask({"title", "bogus"}), source, &target));
  EXPECT_EQ(target.title(), "Old");
  EXPECT_FALSE(ApplyUpdateMask(Mask({"title"}), WorkflowStep(), &target));
}

TEST(UpdateMaskTest, AgentMasks) {
  EXPECT_EQ(AgentWorkflowMask({}, false), std::nullopt);
  const std::string_view named[] = {"title", "default_model_metadata"};
  auto with_model = AgentWorkflowMask(named, true);
  ASSERT_TRUE(with_model.has_value());
  EXPECT_EQ(with_model->paths_size(), 2);
  auto only_model = AgentWorkflowMask({}, true);
  ASSERT_TRUE(only_model.has_value());
  ASSERT_EQ(only_model->paths_size(), 1);
  EXPECT_EQ(only_model->paths(0), "default_model_metadata");

  const std::string_view step_paths[] = {"title"};
  const auto step_mask = AgentStepMask(step_paths, true);
  ASSERT_EQ(step_mask.paths_size(), 2);
  EXPECT_EQ(step_mask.paths(1), "step_model_metadata");
  EXPECT_EQ(AgentStepMask({}, false).paths_size(), 0);
}

TEST(UpdateMaskTest, JsonFormOfAnUpdateRequest) {
  ::workflows::v1::UpdateWorkflowRequest request;
  request.set_workflow_id("wf-1");
  request.mutable_workflow()->set_title("New");
  *request.mutable_update_mask() = Mask({"title", "default_model_metadata"});
  std::string json;
  ASSERT_TRUE(google::protobuf::util::MessageToJsonString(request, &json).ok());
  EXPECT_EQ(json, R"({"workflowId":"wf-1","workflow":{"title":"New"},)"
                  R"("updateMask":"title,defaultModelMetadata"})");
}

}  // namespace
}  // namespace rules::workflows
