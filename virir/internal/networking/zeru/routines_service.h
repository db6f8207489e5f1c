#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "routines/v1/routines_types.pb.h"
#include "schemas/services/client.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace zeru {

// The agent's client of the routines service: the state and alerts of a scheduled run.
class RoutinesService {
 public:
  RoutinesService(std::shared_ptr<grpc::ChannelInterface> channel,
                  std::shared_ptr<AccessToken> token);

  // The run as stored, absent when the answer carries none. "ReportRoutineRunState: %w".
  base::Result<std::optional<routines::v1::RoutineRun>> ReportRoutineRunState(
      const base::Context& ctx, const std::string& run_id, routines::v1::RoutineRunState state,
      const std::string& message) const;
  // The thread the alert was posted to. "PostRoutineRunAlert: %w".
  base::Result<std::string> PostRoutineRunAlert(const base::Context& ctx, const std::string& run_id,
                                                const std::string& title,
                                                const std::string& body) const;

 private:
  services::Client client_;
  std::shared_ptr<AccessToken> token_;
};

}  // namespace zeru
