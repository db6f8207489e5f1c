#include "virir/cmd/session_commands.h"

#include "virir/cmd/signal_context.h"
#include "virir/core/log/standard.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/config/load.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/serializers/workflow.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_connection.h"
#include "virir/internal/networking/zeru/workflow_service.h"

namespace cmd {

config::Config LoadSessionPayload(SignalContext& signals) {
  // Watching first: a desktop app that keeps the input open without writing must not keep the
  // agent from its stop signals. The watcher thread never reads the environment, which loading
  // then sets.
  signals.RouteInterrupts(networking::RouteInterrupt);
  signals.Watch();
  return config::LoadFromStdin(signals.context());
}

void runWorkflowSession(const std::string& workflow_id, const std::string& workstation_id,
                        const std::string& workstation_name) {
  // Cancelled on SIGINT or SIGTERM, from before the payload is read.
  SignalContext signals;
  const base::Context& ctx = signals.context();
  const config::Config payload = LoadSessionPayload(signals);

  auto manager = networking::NewManager(
      networking::NewConfig(payload.ZeruServiceName, payload.ZeruAccessToken, payload.ZeruUserID,
                            payload.ZeruEnvironment, payload.ClientBuild));
  if (!manager) core::log::PrintFatal(manager.error().message());

  auto workflow = (*manager)->GetWorkflowsService().GetWorkflow(ctx, workflow_id);
  if (!workflow) core::log::PrintFatal(workflow.error().message());
  auto entity = serializers::Serializer().FromProto(workflow->has_value() ? &**workflow : nullptr);
  if (!entity) core::log::PrintFatal(entity.error().message());

  const std::string history_id =
      payload.HistoryID.empty() ? core::ulid::Generate() : payload.HistoryID;
  (void)history_id;
  (void)workstation_id;
  (void)workstation_name;

  // The session itself (the workflow agent, its LLM manager, voice and the repositories of this
  // computer) is not part of this build yet.
  core::log::PrintFatal("workflow sessions cannot run in this build of direri-agent yet");
}

}  // namespace cmd
