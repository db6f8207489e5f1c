#include "virir/internal/networking/zeru/workflow_service.h"

#include <fmt/format.h>

#include <utility>

#include "virir/internal/entities/serializers/workflow.h"
#include "virir/internal/networking/zeru/call.h"
#include "workflows/v1/workflows_api.grpc.pb.h"

namespace zeru {

namespace {

namespace wf = workflows::v1;

// The list of paths as a mask, only when there is at least one path: an empty mask would ask
// the server to change nothing, while no mask leaves the choice to the server.
template <typename Request>
void SetMask(Request& request, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  for (const std::string& path : paths) request.mutable_update_mask()->add_paths(path);
}

base::Result<std::vector<entities::Workflow>> WorkflowsFrom(
    const google::protobuf::RepeatedPtrField<wf::Workflow>& workflows) {
  const serializers::Serializer serializer;
  std::vector<entities::Workflow> result;
  result.reserve(workflows.size());
  for (const wf::Workflow& workflow : workflows) {
    auto entity = serializer.FromProto(&workflow);
    if (!entity) return std::unexpected(std::move(entity).error());
    result.push_back(std::move(**entity));
  }
  return result;
}

}  // namespace

WorkflowService::WorkflowService(std::shared_ptr<grpc::ChannelInterface> channel,
                                 std::shared_ptr<AccessToken> token)
    : client_(services::MakeClient<wf::WorkflowsAPI>(std::move(channel))),
      token_(std::move(token)) {}

base::Result<std::vector<entities::Workflow>> WorkflowService::GetWorkflows(
    const base::Context& ctx, std::int32_t offset) const {
  wf::GetWorkflowsRequest request;
  request.set_limit(5);
  request.set_offset(offset);
  auto response = Call<wf::GetWorkflowsResponse>(client_, "GetWorkflows", request, ctx, *token_);
  if (!response) return std::unexpected(std::move(response).error());
  return WorkflowsFrom(response->workflows());
}

base::Result<WorkflowsPage> WorkflowService::GetWorkflowsWithLimit(const base::Context& ctx,
                                                                   std::int32_t limit,
                                                                   std::int32_t offset) const {
  wf::GetWorkflowsRequest request;
  request.set_limit(limit);
  request.set_offset(offset);
  auto response = Call<wf::GetWorkflowsResponse>(client_, "GetWorkflows", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to get workflows");
  auto workflows = WorkflowsFrom(response->workflows());
  if (!workflows) return std::unexpected(std::move(workflows).error());
  return WorkflowsPage{std::move(*workflows), response->total_count()};
}

base::Result<std::optional<wf::Workflow>> WorkflowService::GetWorkflow(
    const base::Context& ctx, const std::string& workflow_id) const {
  wf::GetWorkflowRequest request;
  request.set_workflow_id(workflow_id);
  auto response = Call<wf::GetWorkflowResponse>(client_, "GetWorkflow", request, ctx, *token_);
  if (!response) return std::unexpected(std::move(response).error());
  if (!response->has_workflow()) return std::optional<wf::Workflow>();
  return std::optional<wf::Workflow>(std::move(*response->mutable_workflow()));
}

base::Result<entities::Ref<entities::Workflow>> WorkflowService::GetWorkflowEntity(
    const base::Context& ctx, const std::string& workflow_id) const {
  wf::GetWorkflowRequest request;
  request.set_workflow_id(workflow_id);
  auto response = Call<wf::GetWorkflowResponse>(client_, "GetWorkflow", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to get workflow");
  return serializers::Serializer().FromProto(response->has_workflow() ? &response->workflow()
                                                                      : nullptr);
}

base::Result<std::vector<entities::WorkflowStep>> WorkflowService::GetWorkflowSteps(
    const base::Context& ctx, const std::string& workflow_id) const {
  wf::GetWorkflowStepsRequest request;
  request.set_workflow_id(workflow_id);
  auto response =
      Call<wf::GetWorkflowStepsResponse>(client_, "GetWorkflowSteps", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to get workflow steps");
  const serializers::Serializer serializer;
  std::vector<entities::WorkflowStep> steps;
  steps.reserve(response->steps_size());
  for (int i = 0; i < response->steps_size(); ++i) {
    auto step = serializer.WorkflowStepFromProto(&response->steps(i));
    if (!step) return base::Wrap(step, fmt::format("failed to convert step {}", i));
    steps.push_back(std::move(**step));
  }
  return steps;
}

base::Result<entities::Ref<entities::Workflow>> WorkflowService::CreateWorkflow(
    const base::Context& ctx, const CreateWorkflowParams& params) const {
  const serializers::Serializer serializer;
  wf::CreateWorkflowRequest request;
  request.set_title(params.Title);
  request.set_description(params.Description);
  request.set_handler_key(params.HandlerKey);
  request.set_system_prompt_document_id(params.SystemPromptDocumentID);
  for (std::size_t i = 0; i < params.Steps.size(); ++i) {
    auto step = serializer.WorkflowStepToProto(&params.Steps[i]);
    if (!step) return base::Wrap(step, fmt::format("failed to convert step {}", i));
    if (*step) *request.add_steps() = std::move(**step);
  }
  auto response =
      Call<wf::CreateWorkflowResponse>(client_, "CreateWorkflow", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to create workflow");
  return serializer.FromProto(response->has_workflow() ? &response->workflow() : nullptr);
}

base::Result<entities::Ref<entities::WorkflowStep>> WorkflowService::CreateWorkflowStep(
    const base::Context& ctx, const CreateWorkflowStepParams& params) const {
  const serializers::Serializer serializer;
  wf::CreateWorkflowStepRequest request;
  request.set_workflow_id(params.WorkflowID);
  request.set_title(params.Title);
  request.set_description(params.Description);
  request.set_instruction(params.Instruction);
  request.set_need_user_input(params.NeedUserInput);
  request.set_user_input_title(params.UserInputTitle);
  for (std::size_t i = 0; i < params.ExpectedOutputs.size(); ++i) {
    auto output = serializer.ExpectedOutputToProto(&params.ExpectedOutputs[i]);
    if (!output) return base::Wrap(output, fmt::format("failed to convert expected output {}", i));
    if (*output) *request.add_expected_outputs() = std::move(**output);
  }
  for (const entities::WorkflowTool& tool : params.Tools) {
    wf::WorkflowTool& added = *request.add_tools();
    added.set_name(tool.Name);
    added.set_description(tool.Description);
    added.set_should_stream_output(tool.ShouldStream);
    added.set_handler_key(tool.HandlerKey);
  }
  auto response =
      Call<wf::CreateWorkflowStepResponse>(client_, "CreateWorkflowStep", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to create workflow step");
  return serializer.WorkflowStepFromProto(response->has_step() ? &response->step() : nullptr);
}

base::Result<entities::Ref<entities::Workflow>> WorkflowService::UpdateWorkflow(
    const base::Context& ctx, const std::string& workflow_id, const entities::Workflow& workflow,
    const std::vector<std::string>& paths) const {
  const serializers::Serializer serializer;
  auto message = serializer.ToProto(&workflow);
  if (!message) return base::Wrap(message, "failed to convert workflow to proto");
  wf::UpdateWorkflowRequest request;
  request.set_workflow_id(workflow_id);
  if (*message) *request.mutable_workflow() = std::move(**message);
  SetMask(request, paths);
  auto response =
      Call<wf::UpdateWorkflowResponse>(client_, "UpdateWorkflow", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to update workflow");
  return serializer.FromProto(response->has_workflow() ? &response->workflow() : nullptr);
}

base::Result<entities::Ref<entities::WorkflowStep>> WorkflowService::UpdateWorkflowStep(
    const base::Context& ctx, const std::string& workflow_id, const std::string& step_id,
    const entities::WorkflowStep& step, const std::vector<std::string>& paths) const {
  const serializers::Serializer serializer;
  auto message = serializer.WorkflowStepToProto(&step);
  if (!message) return base::Wrap(message, "failed to convert step to proto");
  wf::UpdateWorkflowStepRequest request;
  request.set_workflow_id(workflow_id);
  request.set_step_id(step_id);
  if (*message) *request.mutable_step() = std::move(**message);
  SetMask(request, paths);
  auto response =
      Call<wf::UpdateWorkflowStepResponse>(client_, "UpdateWorkflowStep", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to update workflow step");
  return serializer.WorkflowStepFromProto(response->has_step() ? &response->step() : nullptr);
}

base::Result<entities::Ref<entities::ExpectedOutput>> WorkflowService::UpdateStepExpectedOutputItem(
    const base::Context& ctx, const std::string& workflow_id, const std::string& step_id,
    const std::string& expected_output_id, const entities::OutputItem& item) const {
  const serializers::Serializer serializer;
  wf::UpdateStepExpectedOutputItemRequest request;
  request.set_workflow_id(workflow_id);
  request.set_step_id(step_id);
  request.set_expected_output_id(expected_output_id);
  if (auto message = serializer.OutputItemToProto(&item)) {
    *request.mutable_output_item() = std::move(*message);
  }
  auto response = Call<wf::UpdateStepExpectedOutputItemResponse>(
      client_, "UpdateStepExpectedOutputItem", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to update step expected output item");
  return serializer.ExpectedOutputFromProto(
      response->has_expected_output() ? &response->expected_output() : nullptr);
}

base::Result<void> WorkflowService::DeleteWorkflow(const base::Context& ctx,
                                                   const std::string& workflow_id) const {
  wf::DeleteWorkflowRequest request;
  request.set_workflow_id(workflow_id);
  auto response =
      Call<wf::DeleteWorkflowResponse>(client_, "DeleteWorkflow", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to delete workflow");
  return {};
}

base::Result<std::string> WorkflowService::GetWorkflowNote(const base::Context& ctx,
                                                           const std::string& workflow_id) const {
  wf::GetWorkflowNoteRequest request;
  request.set_workflow_id(workflow_id);
  auto response =
      Call<wf::GetWorkflowNoteResponse>(client_, "GetWorkflowNote", request, ctx, *token_);
  if (!response) return std::unexpected(std::move(response).error());
  return response->has_note() ? response->note().content() : std::string();
}

base::Result<std::string> WorkflowService::UpdateWorkflowNote(const base::Context& ctx,
                                                              const std::string& workflow_id,
                                                              const std::string& content) const {
  wf::UpdateWorkflowNoteRequest request;
  request.set_workflow_id(workflow_id);
  request.set_content(content);
  auto response =
      Call<wf::UpdateWorkflowNoteResponse>(client_, "UpdateWorkflowNote", request, ctx, *token_);
  if (!response) return std::unexpected(std::move(response).error());
  return response->has_note() ? response->note().content() : std::string();
}

}  // namespace zeru
