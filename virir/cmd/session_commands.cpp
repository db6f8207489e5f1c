#include "virir/cmd/session_commands.h"

#include <any>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "base/go_format.h"
#include "virir/cmd/session_setup.h"
#include "virir/cmd/signal_context.h"
#include "virir/core/log/standard.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/agents/handlers/session_exit.h"
#include "virir/internal/agents/llms/manager.h"
#include "virir/internal/agents/virir.h"
#include "virir/internal/config/load.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/entities/serializers/workflow.h"
#include "virir/internal/harnesses/harness.h"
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

  // Parameters the agent takes once it exists.
  std::vector<std::pair<std::string, std::any>> session_params;
  if (std::optional<entities::ForkOrigin> origin = ForkOriginFromConfig(payload)) {
    session_params.emplace_back("fork_origin", std::move(*origin));
  }

  const std::string history_id = SessionHistoryID(payload, core::ulid::Generate);
  SessionChannelUsers users =
      NewSessionChannelUsers(session_workflow.Title, workstation_id, workstation_name, history_id,
                             core::ulid::Generate, entities::Time::Now);

  auto repository_session =
      repositories::NewSession(WorkflowRepositoryRoots(payload.DefaultRepoPaths));
  if (!repository_session) core::log::PrintFatal(repository_session.error().message());

  agents::AgentOptions options;
  options.payload_from_stdin = config::LaunchedWithPayload();
  std::unique_ptr<agents::Virir> agent =
      agents::New(**manager, std::move(users.agent), std::move(users.workstation), workstation_id,
                  std::move(*repository_session), std::move(options));

  for (auto& [key, value] : session_params) agent->SetSessionParam(key, std::move(value));
  agent->SetSessionParam("provider_api_keys", ProviderKeysFromConfig(payload));

  base::Result<std::unique_ptr<llms::LLMManager>> made_llm_manager =
      llms::NewLLMManager(ctx, payload, agent.get(), &(*manager)->GetDocumentsService(),
                          &(*manager)->GetConversationsService(), &(*manager)->GetMediaService());
  if (!made_llm_manager) core::log::PrintFatal(made_llm_manager.error().message());
  std::shared_ptr<llms::LLMManager> llm_manager = std::move(*made_llm_manager);
  agent->SetLLMManager(llm_manager);

  agent->ConfigureSubscriptionUsage(payload);
  agent->ConfigureHarnesses(harnesses::Configured(payload.ClaudeCLIPath, payload.CodexCLIPath,
                                                  payload.AntigravityCLIPath, payload.PiCLIPath,
                                                  payload.PrimeVirirCLIPath));
  agent->SetDudoZuzuAPIKey(payload.DudoZuzuAPIKey);
  if (std::optional<entities::WorkflowSessionMetadata> metadata =
          SessionMetadataFromConfig(payload)) {
    agent->SetWorkflowSessionMetadata(std::move(*metadata));
  }

  const base::Result<void> run = agent->Run(ctx, session_workflow);
  agent->CloseLLMSessions();
  if (!run && !run.error().Is(base::kCanceled)) core::log::PrintFatal(run.error().message());
  llm_manager->Close();
  // Ended by a signal or a lost connection: the same way out as every other end of a session,
  // since the session's and the connection's threads may still be running.
  handlers::ExitProcess(0);
}

}  // namespace cmd
