#include <algorithm>
#include <any>
#include <string>
#include <utility>

#include "base/go_format.h"
#include "virir/internal/agents/handlers/tools/client_action.h"
#include "virir/internal/agents/handlers/tools/openai.h"
#include "virir/internal/agents/handlers/tools/tool_handler.h"
#include "virir/internal/agents/handlers/tools/workstation.h"

namespace tools {
namespace {

constexpr char kUsageUnavailable[] = "connected usage is unavailable in this session";

// The text a session parameter holds; empty when it is absent or holds something else.
std::string TextParam(const handlers::SessionParams& params, std::string_view key) {
  return params.GetAs<std::string>(key).value_or("");
}

Result TextResult(std::string output) {
  Result result;
  result.Output = std::move(output);
  result.OutputType = "string";
  return result;
}

// An outside value shown whole or cut to a bound.
std::string Shown(std::string_view value) {
  auto cut = base::CutForError(value);
  return cut.text + cut.note;
}

}  // namespace

std::shared_ptr<entities::StreamResult> FailedStream(std::string error) {
  auto stream = std::make_shared<entities::StreamResult>();
  stream->Lines.Close();
  stream->Error.TryPush(base::Error(std::move(error)));
  return stream;
}

std::string NoStreamingError(std::string_view handler_name) {
  return std::string(handler_name) +
         " step tools do not support streaming; set shouldStream to false";
}

// --- openai ---

StreamingOutput OpenAIToolHandler::HandleStreamingTool(
    const base::Context&, const entities::WorkflowTool&, const entities::Workflow&,
    repositories::Session, zeru::DocumentsService*, handlers::SessionParams&) {
  return {FailedStream(NoStreamingError(name_)), "string"};
}

base::Result<Result> OpenAIToolHandler::HandleTool(const base::Context&,
                                                   const entities::WorkflowTool&,
                                                   const entities::Workflow&, repositories::Session,
                                                   zeru::DocumentsService*,
                                                   handlers::SessionParams&) {
  return TextResult("openai tool handler not yet implemented");
}

// --- workstation_virir ---

StreamingOutput WorkstationToolHandler::HandleStreamingTool(
    const base::Context&, const entities::WorkflowTool&, const entities::Workflow&,
    repositories::Session, zeru::DocumentsService*, handlers::SessionParams&) {
  return {FailedStream(NoStreamingError(Name())), "string"};
}

base::Result<Result> WorkstationToolHandler::HandleTool(
    const base::Context& ctx, const entities::WorkflowTool& tool, const entities::Workflow&,
    repositories::Session, zeru::DocumentsService*, handlers::SessionParams&) {
  if (tool.Name != "subscription_usage") {
    return base::Fail("unknown workstation step tool " + base::QuoteForError(tool.Name));
  }
  if (!reader_ || !summary_) return base::Fail(kUsageUnavailable);
  base::Context limited = ctx.WithTimeout(kUsageReadLimit);
  auto usage = reader_->ReadSubscriptionUsage(limited);
  if (auto err = limited.Err()) return std::unexpected(*err);
  if (!usage) return base::Fail(kUsageUnavailable);
  Result result = TextResult(summary_(*usage));
  if (!usage->Providers.empty()) {
    auto artifact = std::make_shared<entities::Artifact>();
    artifact->Title = "Connected usage";
    artifact->ReplaceKey = "subscription_usage/" + usage->WorkstationID;
    artifact->SubscriptionUsage =
        std::make_shared<entities::SubscriptionUsageArtifact>(std::move(*usage));
    result.Artifacts.push_back(std::move(artifact));
  }
  return result;
}

// --- client_action ---

StreamingOutput ClientActionToolHandler::HandleStreamingTool(
    const base::Context&, const entities::WorkflowTool&, const entities::Workflow&,
    repositories::Session, zeru::DocumentsService*, handlers::SessionParams&) {
  return {FailedStream(NoStreamingError(name_)), "string"};
}

base::Result<Result> ClientActionToolHandler::HandleTool(
    const base::Context& ctx, const entities::WorkflowTool&, const entities::Workflow&,
    repositories::Session, zeru::DocumentsService*, handlers::SessionParams& params) {
  std::string action_type = TextParam(params, "action_type");
  std::string document_id = TextParam(params, "document_id");
  std::string workflow_id = TextParam(params, "workflow_id");
  std::string target = TextParam(params, "target_channel_user_id");
  if (target.empty()) return base::Fail("target_channel_user_id is required");
  std::vector<entities::WorkflowChannelUser> members;
  if (members_) members = members_();
  bool present = std::any_of(members.begin(), members.end(),
                             [&](const auto& member) { return member.ID == target; });
  if (!present) return base::Fail("target channel user " + Shown(target) + " not found in channel");

  entities::ClientActionIntent intent;
  intent.TargetChannelUserID = target;
  if (action_type == "open_document_detail") {
    if (document_id.empty()) {
      return base::Fail("document_id is required for open_document_detail action");
    }
    intent.OpenDocumentDetail = std::make_shared<entities::OpenDocumentDetailAction>(
        entities::OpenDocumentDetailAction{document_id});
  } else if (action_type == "open_workflow_detail") {
    if (workflow_id.empty()) {
      return base::Fail("workflow_id is required for open_workflow_detail action");
    }
    intent.OpenWorkflowDetail = std::make_shared<entities::OpenWorkflowDetailAction>(
        entities::OpenWorkflowDetailAction{workflow_id});
  } else {
    return base::Fail("unknown action_type: " + Shown(action_type));
  }
  if (!send_) return base::Fail("failed to send client action intent: not connected");
  if (auto sent = send_(ctx, intent); !sent) {
    return base::Wrap(sent, "failed to send client action intent");
  }
  return TextResult("client action " + action_type + " sent to " + target);
}

}  // namespace tools
