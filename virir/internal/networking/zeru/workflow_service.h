#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "schemas/services/client.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/networking/zeru/access_token.h"
#include "workflows/v1/workflows_types.pb.h"

namespace zeru {

struct CreateWorkflowParams {
  std::string Title;
  std::string Description;
  std::string HandlerKey;
  std::string SystemPromptDocumentID;
  std::vector<entities::WorkflowStep> Steps;
};

struct CreateWorkflowStepParams {
  std::string WorkflowID;
  std::string Title;
  std::string Description;
  std::string Instruction;
  bool NeedUserInput = false;
  std::string UserInputTitle;
  std::vector<entities::ExpectedOutput> ExpectedOutputs;
  std::vector<entities::WorkflowTool> Tools;
};

// One page of the user's workflows and how many there are in all.
struct WorkflowsPage {
  std::vector<entities::Workflow> Workflows;
  std::int32_t TotalCount = 0;
};

// The agent's client of the workflows service: workflows, their steps, the output items of a
// step's expected outputs and a workflow's note. Every call carries the shared bearer token as
// it is at that moment; the caller's context governs the call. Holds no state between calls and
// may be used from any number of threads.
//
// A successful answer that lacks its workflow, step or expected output gives a null result and
// no error.
class WorkflowService {
 public:
  WorkflowService(std::shared_ptr<grpc::ChannelInterface> channel,
                  std::shared_ptr<AccessToken> token);

  // Always asks for a page of 5. A failed call is returned unchanged.
  base::Result<std::vector<entities::Workflow>> GetWorkflows(const base::Context& ctx,
                                                             std::int32_t offset) const;
  // The limit passes through unchanged, 0 included. "failed to get workflows: %w".
  base::Result<WorkflowsPage> GetWorkflowsWithLimit(const base::Context& ctx, std::int32_t limit,
                                                    std::int32_t offset) const;
  // The message as the server sent it; a failed call is returned unchanged.
  base::Result<std::optional<workflows::v1::Workflow>> GetWorkflow(
      const base::Context& ctx, const std::string& workflow_id) const;
  // "failed to get workflow: %w".
  base::Result<entities::Ref<entities::Workflow>> GetWorkflowEntity(
      const base::Context& ctx, const std::string& workflow_id) const;
  // "failed to get workflow steps: %w"; "failed to convert step %d: %w".
  base::Result<std::vector<entities::WorkflowStep>> GetWorkflowSteps(
      const base::Context& ctx, const std::string& workflow_id) const;
  // Sends no default model settings. "failed to convert step %d: %w", "failed to create
  // workflow: %w".
  base::Result<entities::Ref<entities::Workflow>> CreateWorkflow(
      const base::Context& ctx, const CreateWorkflowParams& params) const;
  // Sends neither step model settings nor a voice input transform. "failed to convert expected
  // output %d: %w", "failed to create workflow step: %w".
  base::Result<entities::Ref<entities::WorkflowStep>> CreateWorkflowStep(
      const base::Context& ctx, const CreateWorkflowStepParams& params) const;
  // The paths go out exactly as given; with none, the request carries no update mask at all.
  // "failed to convert workflow to proto: %w", "failed to update workflow: %w".
  base::Result<entities::Ref<entities::Workflow>> UpdateWorkflow(
      const base::Context& ctx, const std::string& workflow_id, const entities::Workflow& workflow,
      const std::vector<std::string>& paths) const;
  // As UpdateWorkflow. "failed to convert step to proto: %w", "failed to update workflow step:
  // %w".
  base::Result<entities::Ref<entities::WorkflowStep>> UpdateWorkflowStep(
      const base::Context& ctx, const std::string& workflow_id, const std::string& step_id,
      const entities::WorkflowStep& step, const std::vector<std::string>& paths) const;
  // "failed to update step expected output item: %w".
  base::Result<entities::Ref<entities::ExpectedOutput>> UpdateStepExpectedOutputItem(
      const base::Context& ctx, const std::string& workflow_id, const std::string& step_id,
      const std::string& expected_output_id, const entities::OutputItem& item) const;
  // "failed to delete workflow: %w".
  base::Result<void> DeleteWorkflow(const base::Context& ctx, const std::string& workflow_id) const;
  // The note's content; empty when the workflow has none. A failed call is returned unchanged.
  base::Result<std::string> GetWorkflowNote(const base::Context& ctx,
                                            const std::string& workflow_id) const;
  // The stored note's content; empty when the answer carries none. A failed call is returned
  // unchanged.
  base::Result<std::string> UpdateWorkflowNote(const base::Context& ctx,
                                               const std::string& workflow_id,
                                               const std::string& content) const;

 private:
  services::Client client_;
  std::shared_ptr<AccessToken> token_;
};

}  // namespace zeru
