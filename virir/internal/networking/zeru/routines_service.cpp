#include "virir/internal/networking/zeru/routines_service.h"

#include <utility>

#include "routines/v1/routines_api.grpc.pb.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {

namespace rv = routines::v1;

RoutinesService::RoutinesService(std::shared_ptr<grpc::ChannelInterface> channel,
                                 std::shared_ptr<AccessToken> token)
    : client_(services::MakeClient<rv::RoutinesAPI>(std::move(channel))),
      token_(std::move(token)) {}

base::Result<std::optional<rv::RoutineRun>> RoutinesService::ReportRoutineRunState(
    const base::Context& ctx, const std::string& run_id, rv::RoutineRunState state,
    const std::string& message) const {
  rv::ReportRoutineRunStateRequest request;
  request.set_run_id(run_id);
  request.set_state(state);
  request.set_message(message);
  auto response = Call<rv::ReportRoutineRunStateResponse>(client_, "ReportRoutineRunState", request,
                                                          ctx, *token_);
  if (!response) return base::Wrap(response, "ReportRoutineRunState");
  if (!response->has_run()) return std::optional<rv::RoutineRun>();
  return std::optional<rv::RoutineRun>(std::move(*response->mutable_run()));
}

base::Result<std::string> RoutinesService::PostRoutineRunAlert(const base::Context& ctx,
                                                               const std::string& run_id,
                                                               const std::string& title,
                                                               const std::string& body) const {
  rv::PostRoutineRunAlertRequest request;
  request.set_run_id(run_id);
  request.set_title(title);
  request.set_body(body);
  auto response =
      Call<rv::PostRoutineRunAlertResponse>(client_, "PostRoutineRunAlert", request, ctx, *token_);
  if (!response) return base::Wrap(response, "PostRoutineRunAlert");
  return response->thread_id();
}

}  // namespace zeru
