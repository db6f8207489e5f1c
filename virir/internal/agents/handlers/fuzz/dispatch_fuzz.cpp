// Channel events as the live connection hands them to the session: arbitrary bytes parsed as a
// pubsub.v1.ChannelEvent and dispatched to a handler over a recording session. Terminate
// requests reach the exit seam, which returns.

#include <cstddef>
#include <cstdint>

#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/agents/handlers/handler.h"
#include "virir/internal/agents/handlers/tests/fake_virir_state.h"
#include "virir/internal/networking/websocket_connection.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  pubsub::v1::ChannelEvent event;
  if (!event.ParseFromArray(data, static_cast<int>(size))) return 0;

  handlers::testing::FakeVirirState state;
  state.step_id = "s1";
  entities::Workflow workflow;
  workflow.ID = "w1";
  entities::WorkflowStep step;
  step.ID = "s1";
  workflow.Steps.push_back(step);
  state.workflow = workflow;
  state.live.connection = networking::WebSocketConnection::Make(nullptr, {});
  state.live.subject = "user.u1.workflows";

  handlers::HandlerOptions options;
  options.print = [](std::string_view) {};
  options.exit = [](int) {};
  options.publisher = std::make_shared<handlers::testing::RecordingPublisher>();
  entities::WorkflowChannelUser agent;
  agent.ID = "agent-1";
  auto incoming = std::make_shared<handlers::IncomingQueue>(4, 1024);
  auto handler = handlers::NewHandler(nullptr, incoming, agent, state, std::move(options));
  handlers::NullLineEditor editor;
  handler->HandleWebSocketMessage(event, &editor);
  handler->WaitForVoiceTasks();
  return 0;
}
