#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "virir/internal/agents/handlers/tools/tool_handler.h"
#include "virir/internal/entities/artifact.h"

namespace tools {

// Reads the user's connected provider usage on this workstation.
class SubscriptionUsageReader {
 public:
  virtual ~SubscriptionUsageReader() = default;
  // A snapshot, or none when there is none to read.
  virtual std::optional<entities::SubscriptionUsageArtifact> ReadSubscriptionUsage(
      const base::Context& ctx) = 0;
};

// The text summary of a usage snapshot.
using UsageSummary = std::function<std::string(const entities::SubscriptionUsageArtifact&)>;

// The "workstation_virir" step tools: "subscription_usage" reads the connected usage.
class WorkstationToolHandler final : public ToolHandler {
 public:
  // How long the usage read may take.
  static constexpr std::chrono::seconds kUsageReadLimit{35};

  // `reader` may be null: no usage in this session. Without `summary` no snapshot can be told,
  // and the usage counts as unavailable.
  WorkstationToolHandler(std::shared_ptr<SubscriptionUsageReader> reader, UsageSummary summary)
      : reader_(std::move(reader)), summary_(std::move(summary)) {}

  StreamingOutput HandleStreamingTool(const base::Context& ctx, const entities::WorkflowTool& tool,
                                      const entities::Workflow& workflow,
                                      repositories::Session repository,
                                      zeru::DocumentsService* documents,
                                      handlers::SessionParams& params) override;
  // Fails with "unknown workstation step tool %q", "connected usage is unavailable in this
  // session" or the error of the ended read.
  base::Result<Result> HandleTool(const base::Context& ctx, const entities::WorkflowTool& tool,
                                  const entities::Workflow& workflow,
                                  repositories::Session repository,
                                  zeru::DocumentsService* documents,
                                  handlers::SessionParams& params) override;
  std::string Name() const override { return "workstation_virir"; }

 private:
  std::shared_ptr<SubscriptionUsageReader> reader_;
  UsageSummary summary_;
};

}  // namespace tools
