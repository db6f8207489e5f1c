#include "virir/internal/networking/zeru/workflow_service.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testkit/text_proto.h"
#include "virir/core/grpc/status_error.h"
#include "virir/internal/networking/zeru/tests/service_test_support.h"
#include "workflows/v1/workflows_api.pb.h"

namespace zeru {
namespace {

namespace wf = workflows::v1;
using testing::OnlyRequest;
using testkit::ParseTextProto;

constexpr std::string_view kApi = "/workflows.v1.WorkflowsAPI/";

std::string Path(std::string_view method) { return std::string(kApi) + std::string(method); }

class WorkflowServiceTest : public ::testing::Test {
 protected:
  testing::ServerFixture fx;
  WorkflowService service{fx.channel, fx.token};
};

TEST_F(WorkflowServiceTest, EveryCallCarriesTheTokenAsItIsAtThatMoment) {
  ASSERT_TRUE(service.GetWorkflowNote(fx.ctx, "wf-1"));
  fx.token->Set("second");
  fx.server.AcceptToken("second");
  ASSERT_TRUE(service.GetWorkflowNote(fx.ctx, "wf-1"));
  fx.token->Set("");
  fx.server.AcceptToken("");
  ASSERT_TRUE(service.GetWorkflowNote(fx.ctx, "wf-1"));

  const auto calls = fx.server.CallsTo(Path("GetWorkflowNote"));
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(testing::Authorizations(calls[0]), std::vector<std::string>{"Bearer test-token"});
  EXPECT_EQ(testing::Authorizations(calls[1]), std::vector<std::string>{"Bearer second"});
  EXPECT_EQ(testing::Authorizations(calls[2]), std::vector<std::string>{"Bearer "});
}

TEST_F(WorkflowServiceTest, ListingsAskForTheirPageAndConvertInOrder) {
  fx.server.Reply(Path("GetWorkflows"), ParseTextProto<wf::GetWorkflowsResponse>(R"pb(
                    workflows {
                      id: "a"
                      title: "First"
                      steps { id: "s1" }
                    }
                    workflows { id: "b" title: "Second" }
                    total_count: 12
                  )pb"));
  auto five = service.GetWorkflows(fx.ctx, 10);
  ASSERT_TRUE(five) << five.error().message();
  ASSERT_EQ(five->size(), 2u);
  EXPECT_EQ((*five)[0].ID, "a");
  EXPECT_EQ((*five)[0].Steps.at(0).ID, "s1");
  EXPECT_EQ((*five)[1].Title, "Second");

  auto page = service.GetWorkflowsWithLimit(fx.ctx, 0, 3);
  ASSERT_TRUE(page) << page.error().message();
  EXPECT_EQ(page->Workflows.size(), 2u);
  EXPECT_EQ(page->TotalCount, 12);

  const auto calls = fx.server.CallsTo(Path("GetWorkflows"));
  ASSERT_EQ(calls.size(), 2u);
  const auto& first = static_cast<const wf::GetWorkflowsRequest&>(*calls[0].request);
  EXPECT_EQ(first.limit(), 5);
  EXPECT_EQ(first.offset(), 10);
  const auto& second = static_cast<const wf::GetWorkflowsRequest&>(*calls[1].request);
  EXPECT_EQ(second.limit(), 0);
  EXPECT_EQ(second.offset(), 3);

  // A page without workflows still gives the total.
  fx.server.Reset(Path("GetWorkflows"));
  fx.server.Reply(Path("GetWorkflows"), ParseTextProto<wf::GetWorkflowsResponse>("total_count: 7"));
  auto empty = service.GetWorkflowsWithLimit(fx.ctx, 5, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->Workflows.empty());
  EXPECT_EQ(empty->TotalCount, 7);
}

TEST_F(WorkflowServiceTest, ReadsWorkflowsStepsAndNotes) {
  fx.server.Reply(Path("GetWorkflow"), ParseTextProto<wf::GetWorkflowResponse>(R"pb(
                    workflow {
                      id: "wf-1"
                      title: "Review"
                      first_step_id: "s1"
                      steps { id: "s1" }
                    }
                  )pb"));
  fx.server.Reply(Path("GetWorkflowSteps"), ParseTextProto<wf::GetWorkflowStepsResponse>(R"pb(
                    steps {
                      id: "s1"
                      title: "Plan"
                      tools { name: "t" should_stream_output: true }
                    }
                    steps { id: "s2" }
                  )pb"));
  fx.server.Reply(Path("GetWorkflowNote"), ParseTextProto<wf::GetWorkflowNoteResponse>(
                                               R"pb(note { content: "remember" })pb"));

  auto message = service.GetWorkflow(fx.ctx, "wf-1");
  ASSERT_TRUE(message && *message);
  EXPECT_EQ((*message)->title(), "Review");
  auto entity = service.GetWorkflowEntity(fx.ctx, "wf-1");
  ASSERT_TRUE(entity && *entity);
  EXPECT_EQ((*entity)->FirstStepID, "s1");
  EXPECT_EQ((*entity)->Steps.size(), 1u);
  for (const auto& call : fx.server.CallsTo(Path("GetWorkflow"))) {
    EXPECT_EQ(static_cast<const wf::GetWorkflowRequest&>(*call.request).workflow_id(), "wf-1");
  }

  auto steps = service.GetWorkflowSteps(fx.ctx, "wf-1");
  ASSERT_TRUE(steps);
  ASSERT_EQ(steps->size(), 2u);
  EXPECT_EQ((*steps)[0].Title, "Plan");
  EXPECT_TRUE((*steps)[0].Tools.at(0).ShouldStream);
  EXPECT_EQ((*steps)[1].ID, "s2");
  EXPECT_EQ(
      OnlyRequest<wf::GetWorkflowStepsRequest>(fx.server, Path("GetWorkflowSteps")).workflow_id(),
      "wf-1");

  auto note = service.GetWorkflowNote(fx.ctx, "wf-1");
  ASSERT_TRUE(note);
  EXPECT_EQ(*note, "remember");
}

TEST_F(WorkflowServiceTest, AnswersWithoutTheirRecordGiveNothingAndNoError) {
  // Without scripts every method answers OK with an empty response.
  auto message = service.GetWorkflow(fx.ctx, "wf-1");
  ASSERT_TRUE(message);
  EXPECT_FALSE(*message);
  auto entity = service.GetWorkflowEntity(fx.ctx, "wf-1");
  ASSERT_TRUE(entity);
  EXPECT_EQ(*entity, nullptr);
  auto created = service.CreateWorkflow(fx.ctx, CreateWorkflowParams());
  ASSERT_TRUE(created);
  EXPECT_EQ(*created, nullptr);
  auto step = service.CreateWorkflowStep(fx.ctx, CreateWorkflowStepParams());
  ASSERT_TRUE(step);
  EXPECT_EQ(*step, nullptr);
  auto updated = service.UpdateWorkflow(fx.ctx, "wf-1", entities::Workflow{}, {});
  ASSERT_TRUE(updated);
  EXPECT_EQ(*updated, nullptr);
  auto updated_step =
      service.UpdateWorkflowStep(fx.ctx, "wf-1", "s1", entities::WorkflowStep{}, {});
  ASSERT_TRUE(updated_step);
  EXPECT_EQ(*updated_step, nullptr);
  auto output = service.UpdateStepExpectedOutputItem(fx.ctx, "wf-1", "s1", "eo", {});
  ASSERT_TRUE(output);
  EXPECT_EQ(*output, nullptr);
  auto note = service.GetWorkflowNote(fx.ctx, "wf-1");
  ASSERT_TRUE(note);
  EXPECT_EQ(*note, "");
  auto stored = service.UpdateWorkflowNote(fx.ctx, "wf-1", "text");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, "");
  auto listed = service.GetWorkflowSteps(fx.ctx, "wf-1");
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
}

TEST_F(WorkflowServiceTest, UpdatesSendTheMaskOnlyWhenThereArePaths) {
  const std::vector<std::vector<std::string>> cases = {
      {}, {"title"}, {"steps", "title", "default_model_metadata"}, {"not a field"}};
  for (const auto& paths : cases) {
    SCOPED_TRACE(::testing::PrintToString(paths));
    fx.server.Reset(Path("UpdateWorkflow"));
    entities::Workflow workflow;
    workflow.Title = "New title";
    workflow.Tags = {"x"};
    ASSERT_TRUE(service.UpdateWorkflow(fx.ctx, "wf-1", workflow, paths));
    entities::WorkflowStep step;
    step.Title = "Step title";
    ASSERT_TRUE(service.UpdateWorkflowStep(fx.ctx, "wf-1", "s1", step, paths));

    const auto workflow_request = static_cast<const wf::UpdateWorkflowRequest&>(
        *fx.server.CallsTo(Path("UpdateWorkflow")).back().request);
    const auto step_request = static_cast<const wf::UpdateWorkflowStepRequest&>(
        *fx.server.CallsTo(Path("UpdateWorkflowStep")).back().request);
    EXPECT_EQ(workflow_request.workflow_id(), "wf-1");
    EXPECT_EQ(workflow_request.workflow().title(), "New title");
    EXPECT_EQ(workflow_request.workflow().tags().at(0), "x");
    EXPECT_EQ(step_request.workflow_id(), "wf-1");
    EXPECT_EQ(step_request.step_id(), "s1");
    EXPECT_EQ(step_request.step().title(), "Step title");
    EXPECT_EQ(workflow_request.has_update_mask(), !paths.empty());
    EXPECT_EQ(step_request.has_update_mask(), !paths.empty());
    EXPECT_EQ(std::vector<std::string>(workflow_request.update_mask().paths().begin(),
                                       workflow_request.update_mask().paths().end()),
              paths);
    EXPECT_EQ(std::vector<std::string>(step_request.update_mask().paths().begin(),
                                       step_request.update_mask().paths().end()),
              paths);
  }
}

TEST_F(WorkflowServiceTest, CreatesSendTheirFieldsAndConvertTheAnswer) {
  fx.server.Reply(Path("CreateWorkflow"), ParseTextProto<wf::CreateWorkflowResponse>(
                                              R"pb(workflow { id: "new" title: "Made" })pb"));
  fx.server.Reply(Path("CreateWorkflowStep"), ParseTextProto<wf::CreateWorkflowStepResponse>(
                                                  R"pb(step { id: "s9" title: "Made step" })pb"));

  entities::WorkflowStep first;
  first.Title = "one";
  entities::WorkflowStep second;
  second.Title = "two";
  auto created = service.CreateWorkflow(fx.ctx, {.Title = "Title",
                                                 .Description = "Desc",
                                                 .HandlerKey = "handler",
                                                 .SystemPromptDocumentID = "doc-1",
                                                 .Steps = {first, second}});
  ASSERT_TRUE(created && *created);
  EXPECT_EQ((*created)->ID, "new");
  const auto workflow_request =
      OnlyRequest<wf::CreateWorkflowRequest>(fx.server, Path("CreateWorkflow"));
  EXPECT_EQ(workflow_request.title(), "Title");
  EXPECT_EQ(workflow_request.description(), "Desc");
  EXPECT_EQ(workflow_request.handler_key(), "handler");
  EXPECT_EQ(workflow_request.system_prompt_document_id(), "doc-1");
  ASSERT_EQ(workflow_request.steps_size(), 2);
  EXPECT_EQ(workflow_request.steps(0).title(), "one");
  EXPECT_EQ(workflow_request.steps(1).title(), "two");
  EXPECT_EQ(workflow_request.default_model_metadata_case(),
            wf::CreateWorkflowRequest::DEFAULT_MODEL_METADATA_NOT_SET);

  entities::ExpectedOutput output;
  output.ID = "eo-1";
  output.Key = "done";
  output.OutputItems.emplace_back().Value = "Say hi";
  auto step = service.CreateWorkflowStep(
      fx.ctx,
      {.WorkflowID = "wf-1",
       .Title = "Step",
       .Description = "What",
       .Instruction = "Do it",
       .NeedUserInput = true,
       .UserInputTitle = "Your input",
       .ExpectedOutputs = {output},
       .Tools = {
           {.Name = "search", .Description = "finds", .ShouldStream = true, .HandlerKey = "h"}}});
  ASSERT_TRUE(step && *step);
  EXPECT_EQ((*step)->ID, "s9");
  const auto step_request =
      OnlyRequest<wf::CreateWorkflowStepRequest>(fx.server, Path("CreateWorkflowStep"));
  EXPECT_EQ(step_request.workflow_id(), "wf-1");
  EXPECT_EQ(step_request.title(), "Step");
  EXPECT_EQ(step_request.description(), "What");
  EXPECT_EQ(step_request.instruction(), "Do it");
  EXPECT_TRUE(step_request.need_user_input());
  EXPECT_EQ(step_request.user_input_title(), "Your input");
  ASSERT_EQ(step_request.expected_outputs_size(), 1);
  EXPECT_EQ(step_request.expected_outputs(0).id(), "eo-1");
  EXPECT_EQ(step_request.expected_outputs(0).output_items(0).value(), "Say hi");
  ASSERT_EQ(step_request.tools_size(), 1);
  EXPECT_EQ(step_request.tools(0).name(), "search");
  EXPECT_EQ(step_request.tools(0).description(), "finds");
  EXPECT_TRUE(step_request.tools(0).should_stream_output());
  EXPECT_EQ(step_request.tools(0).handler_key(), "h");
  EXPECT_FALSE(step_request.has_voice_input_transform());
  EXPECT_EQ(step_request.step_model_metadata_case(),
            wf::CreateWorkflowStepRequest::STEP_MODEL_METADATA_NOT_SET);
}

TEST_F(WorkflowServiceTest, ItemNoteAndDeleteSendTheirFields) {
  fx.server.Reply(
      Path("UpdateStepExpectedOutputItem"),
      ParseTextProto<wf::UpdateStepExpectedOutputItemResponse>(R"pb(expected_output {
                                                                      id: "eo-1"
                                                                      output_items { value: "new" }
                                                                    })pb"));
  fx.server.Reply(Path("UpdateWorkflowNote"), ParseTextProto<wf::UpdateWorkflowNoteResponse>(
                                                  R"pb(note { content: "stored" })pb"));
  entities::OutputItem item;
  item.Type = "text";
  item.Value = "new";
  auto output = service.UpdateStepExpectedOutputItem(fx.ctx, "wf-1", "s1", "eo-1", item);
  ASSERT_TRUE(output && *output);
  EXPECT_EQ((*output)->OutputItems.at(0).Value, "new");
  const auto item_request = OnlyRequest<wf::UpdateStepExpectedOutputItemRequest>(
      fx.server, Path("UpdateStepExpectedOutputItem"));
  EXPECT_EQ(item_request.workflow_id(), "wf-1");
  EXPECT_EQ(item_request.step_id(), "s1");
  EXPECT_EQ(item_request.expected_output_id(), "eo-1");
  EXPECT_EQ(item_request.output_item().type(), "text");
  EXPECT_EQ(item_request.output_item().value(), "new");

  auto stored = service.UpdateWorkflowNote(fx.ctx, "wf-1", "my note");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, "stored");
  const auto note_request =
      OnlyRequest<wf::UpdateWorkflowNoteRequest>(fx.server, Path("UpdateWorkflowNote"));
  EXPECT_EQ(note_request.workflow_id(), "wf-1");
  EXPECT_EQ(note_request.content(), "my note");

  ASSERT_TRUE(service.DeleteWorkflow(fx.ctx, "wf-9"));
  EXPECT_EQ(OnlyRequest<wf::DeleteWorkflowRequest>(fx.server, Path("DeleteWorkflow")).workflow_id(),
            "wf-9");
}

TEST_F(WorkflowServiceTest, FailedCallsKeepTheirStatusBehindTheOperationsText) {
  struct Case {
    std::string method;
    std::string prefix;  // empty: the call's error unchanged
    std::function<std::optional<base::Error>()> run;
  };
  auto error_of = [](const auto& result) -> std::optional<base::Error> {
    if (result) return std::nullopt;
    return result.error();
  };
  const std::vector<Case> cases = {
      {"GetWorkflows", "", [&] { return error_of(service.GetWorkflows(fx.ctx, 0)); }},
      {"GetWorkflows", "failed to get workflows: ",
       [&] { return error_of(service.GetWorkflowsWithLimit(fx.ctx, 5, 0)); }},
      {"GetWorkflow", "", [&] { return error_of(service.GetWorkflow(fx.ctx, "w")); }},
      {"GetWorkflow", "failed to get workflow: ",
       [&] { return error_of(service.GetWorkflowEntity(fx.ctx, "w")); }},
      {"GetWorkflowSteps", "failed to get workflow steps: ",
       [&] { return error_of(service.GetWorkflowSteps(fx.ctx, "w")); }},
      {"CreateWorkflow",
       "failed to create workflow: ", [&] { return error_of(service.CreateWorkflow(fx.ctx, {})); }},
      {"CreateWorkflowStep", "failed to create workflow step: ",
       [&] { return error_of(service.CreateWorkflowStep(fx.ctx, {})); }},
      {"UpdateWorkflow", "failed to update workflow: ",
       [&] { return error_of(service.UpdateWorkflow(fx.ctx, "w", {}, {"title"})); }},
      {"UpdateWorkflowStep", "failed to update workflow step: ",
       [&] { return error_of(service.UpdateWorkflowStep(fx.ctx, "w", "s", {}, {})); }},
      {"UpdateStepExpectedOutputItem", "failed to update step expected output item: ",
       [&] { return error_of(service.UpdateStepExpectedOutputItem(fx.ctx, "w", "s", "e", {})); }},
      {"DeleteWorkflow", "failed to delete workflow: ",
       [&] { return error_of(service.DeleteWorkflow(fx.ctx, "w")); }},
      {"GetWorkflowNote", "", [&] { return error_of(service.GetWorkflowNote(fx.ctx, "w")); }},
      {"UpdateWorkflowNote", "",
       [&] { return error_of(service.UpdateWorkflowNote(fx.ctx, "w", "c")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefix.empty() ? c.method : c.prefix);
    fx.server.Reset(Path(c.method));
    fx.server.Fail(Path(c.method), grpc::StatusCode::NOT_FOUND, "no such workflow");
    const auto error = c.run();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.prefix + "rpc error: code = NotFound desc = no such workflow");
    EXPECT_EQ(core::grpc::CodeOf(*error), grpc::StatusCode::NOT_FOUND);
  }
}

TEST_F(WorkflowServiceTest, ARefusedTokenIsReportedAsUnauthenticated) {
  fx.token->Set("stale");
  auto result = service.GetWorkflowEntity(fx.ctx, "wf-1");
  ASSERT_FALSE(result);
  EXPECT_EQ(core::grpc::CodeOf(result.error()), grpc::StatusCode::UNAUTHENTICATED);
  EXPECT_TRUE(result.error().message().starts_with("failed to get workflow: rpc error: "));
}

}  // namespace
}  // namespace zeru
