#include "virir/cmd/session_commands.h"

#include <optional>

#include "base/go_format.h"
#include "virir/cmd/session_setup.h"
#include "virir/cmd/signal_context.h"
#include "virir/core/log/standard.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/config/load.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/serializers/workflow.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/websocket_connection.h"
#include "virir/internal/networking/zeru/workflow_service.h"
#include "virir/internal/repositories/session.h"
#include "virir/internal/utils/keep_awake.h"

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
  // Started by the desktop app, which pipes the payload in: the computer stays awake for as
  // long as this process lives.
  if (config::LaunchedWithPayload()) utils::KeepSystemAwake();

  auto manager = networking::NewManager(
      networking::NewConfig(payload.ZeruServiceName, payload.ZeruAccessToken, payload.ZeruUserID,
                            payload.ZeruEnvironment, payload.ClientBuild));
  if (!manager) core::log::PrintFatal(manager.error().message());

  auto workflow = (*manager)->GetWorkflowsService().GetWorkflow(ctx, workflow_id);
  if (!workflow) core::log::PrintFatal(workflow.error().message());
  auto entity = serializers::Serializer().FromProto(workflow->has_value() ? &**workflow : nullptr);
  if (!entity) core::log::PrintFatal(entity.error().message());
  // An answer without a workflow leaves nothing to run.
  if (!*entity) core::log::PrintFatal("workflow " + base::Quote(workflow_id) + " was not found");
  const entities::Workflow& session_workflow = **entity;

  // A forked session's origin, handed to the agent once it exists.
  std::optional<entities::ForkOrigin> fork_origin = ForkOriginFromConfig(payload);

  const std::string history_id = SessionHistoryID(payload, core::ulid::Generate);
  const SessionChannelUsers users =
      NewSessionChannelUsers(session_workflow.Title, workstation_id, workstation_name, history_id,
                             core::ulid::Generate, entities::Time::Now);
  (void)workstation_name;

  auto repository_session =
      repositories::NewSession(WorkflowRepositoryRoots(payload.DefaultRepoPaths));
  if (!repository_session) core::log::PrintFatal(repository_session.error().message());

  (void)fork_origin;
  (void)users;

  // The session itself (the workflow agent, its LLM manager, voice and the repositories of this
  // computer) is not part of this build yet.
  core::log::PrintFatal("workflow sessions cannot run in this build of direri-agent yet");
}

}  // namespace cmd
