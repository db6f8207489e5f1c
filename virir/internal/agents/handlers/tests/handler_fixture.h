#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/agents/handlers/handler.h"
#include "virir/internal/agents/handlers/tests/fake_virir_state.h"
#include "virir/internal/networking/websocket_connection.h"

namespace handlers::testing {

// A handler over a fake session, recording its output lines, publications and exits. Its
// clock runs a thousand times faster than real time.
class HandlerFixture : public ::testing::Test {
 public:
  static constexpr char kAgentID[] = "agent-1";

  HandlerFixture() {
    state.workflow = TwoToolWorkflow();
    state.step_id = "s1";
    MakeHandler();
  }

  void MakeHandler(std::size_t queue_capacity = IncomingQueue::kCapacity,
                   std::size_t queue_bytes = IncomingQueue::kByteCapacity) {
    handler.reset();
    incoming = std::make_shared<IncomingQueue>(queue_capacity, queue_bytes);
    HandlerOptions options;
    options.context = context;
    options.print = [this](std::string_view line) {
      std::lock_guard lock(print_mutex);
      printed.emplace_back(line);
    };
    options.exit = [this](int status) { exits.push_back(status); };
    options.publisher = publisher;
    entities::WorkflowChannelUser agent;
    agent.ID = kAgentID;
    agent.Name = "Agent";
    agent.DeviceType = entities::DeviceType::kVirir;
    handler = NewHandler(nullptr, incoming, agent, state, std::move(options));
  }

  void Connect() {
    std::lock_guard lock(state.mutex);
    state.live.connection = connection;
    state.live.subject = "user.u1.workflows";
  }

  static entities::Workflow TwoToolWorkflow() {
    entities::Workflow workflow;
    workflow.ID = "w1";
    workflow.HandlerKey = "openai";
    entities::WorkflowStep step;
    step.ID = "s1";
    workflow.Steps.push_back(step);
    return workflow;
  }

  // A channel message from `sender`.
  static pubsub::v1::ChannelEvent Message(const std::string& sender) {
    pubsub::v1::ChannelEvent event;
    event.set_id("e1");
    auto* from = event.mutable_message()->mutable_from();
    from->set_id(sender);
    from->set_name("Phone of " + sender);
    from->set_device_type(pubsub::v1::DEVICE_TYPE_MOBILE);
    return event;
  }

  void Dispatch(const pubsub::v1::ChannelEvent& event) {
    handler->HandleWebSocketMessage(event, nullptr);
  }

  std::vector<std::string> Printed() {
    std::lock_guard lock(print_mutex);
    return printed;
  }
  bool PrintedLine(const std::string& line) {
    auto lines = Printed();
    return std::find(lines.begin(), lines.end(), line + "\n") != lines.end();
  }

  base::Context context{std::make_shared<base::ScaledClock>(1000.0)};
  FakeVirirState state;
  std::shared_ptr<RecordingPublisher> publisher = std::make_shared<RecordingPublisher>();
  std::shared_ptr<networking::WebSocketConnection> connection =
      networking::WebSocketConnection::Make(nullptr, {});
  std::shared_ptr<IncomingQueue> incoming;
  std::mutex print_mutex;
  std::vector<std::string> printed;
  std::vector<int> exits;
  std::unique_ptr<Handler> handler;
};

}  // namespace handlers::testing
