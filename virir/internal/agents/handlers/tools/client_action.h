#pragma once

#include <functional>
#include <string>
#include <vector>

#include "virir/internal/agents/handlers/tools/tool_handler.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/intents.h"

namespace tools {

// The "client_action" step tools: ask one of the user's devices to open a document or a
// workflow. The session parameters "action_type", "document_id", "workflow_id" and
// "target_channel_user_id" say what and to whom (each counts only when it holds text).
class ClientActionToolHandler final : public ToolHandler {
 public:
  using SendFunction =
      std::function<base::Result<void>(const base::Context&, const entities::ClientActionIntent&)>;
  using MembersFunction = std::function<std::vector<entities::WorkflowChannelUser>()>;

  ClientActionToolHandler(std::string name, SendFunction send, MembersFunction members)
      : name_(std::move(name)), send_(std::move(send)), members_(std::move(members)) {}

  StreamingOutput HandleStreamingTool(const base::Context& ctx, const entities::WorkflowTool& tool,
                                      const entities::Workflow& workflow,
                                      repositories::Session repository,
                                      zeru::DocumentsService* documents,
                                      handlers::SessionParams& params) override;
  // Output "client action %s sent to %s". Fails with "target_channel_user_id is required",
  // "target channel user %s not found in channel", "document_id is required for
  // open_document_detail action", "workflow_id is required for open_workflow_detail action",
  // "unknown action_type: %s" or "failed to send client action intent: %w".
  base::Result<Result> HandleTool(const base::Context& ctx, const entities::WorkflowTool& tool,
                                  const entities::Workflow& workflow,
                                  repositories::Session repository,
                                  zeru::DocumentsService* documents,
                                  handlers::SessionParams& params) override;
  std::string Name() const override { return name_; }

 private:
  std::string name_;
  SendFunction send_;
  MembersFunction members_;
};

}  // namespace tools
