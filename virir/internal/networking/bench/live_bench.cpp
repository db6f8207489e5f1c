// How fast the agent's live-channel client publishes, against the real message server on
// loopback: events per second with sealing off and on, the latency of one event to a second
// subscriber, the CPU time of building, sealing and framing one event, and the same bytes
// published bare over a WebSocket by a minimal client, for the ratio.
//
//   ./x bench                     (optimised build in build/bench)
//   ./x bench --benchmark_filter=Latency

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "histories/v1/histories_api.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/ids/uuid.h"
#include "testkit/fake_api_server.h"
#include "testkit/local_stack.h"
#include "testkit/nats_server.h"
#include "users/v1/content_encryption.pb.h"
#include "users/v1/users_api.pb.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/networking/nats_protocol.h"
#include "virir/internal/networking/websocket_intents.h"
#include "virir/internal/networking/websocket_service.h"
#include "virir/internal/networking/zeru/content_sealing.h"

namespace {

namespace pv = pubsub::v1;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kGetHistory = "/histories.v1.HistoriesAPI/GetHistory";
constexpr std::string_view kAccountSubject = "user.u1.workflows";
constexpr std::string_view kSessionSubject = "user.u1.session.01JHISTORYBENCH00000000000";

// A streaming delta of a typical size: 256 bytes of model text.
pv::ChannelMessage StreamingDelta() {
  pv::ChannelMessage message;
  message.mutable_from()->set_id("01JAGENTBENCH0000000000000");
  message.mutable_from()->set_name("Release notes");
  message.mutable_from()->set_device_type(pv::DEVICE_TYPE_VIRIR);
  pv::StepLLMStreamingIntent* delta = message.mutable_step_llm_streaming_intent();
  delta->set_workflow_id("01JWORKFLOWBENCH0000000000");
  delta->set_step_id("step-1");
  delta->set_conversation_id("01JCONVERSATIONBENCH000000");
  std::string text;
  while (text.size() < 256) text += "The release notes list every change since the last tag. ";
  text.resize(256);
  delta->set_streaming_text(text);
  return message;
}

entities::WorkflowChannelUser AgentUser() {
  entities::WorkflowChannelUser agent;
  agent.ID = "01JAGENTBENCH0000000000000";
  agent.Name = "Release notes";
  agent.LastSeen = entities::Time::Now();
  agent.HistoryID = "01JHISTORYBENCH00000000000";
  return agent;
}

users::v1::ContentKeyring TestKeyring() {
  users::v1::ContentKeyring keyring;
  auto* key = keyring.add_keys();
  key->set_epoch(1);
  key->set_key(std::string(32, 'k'));
  return keyring;
}

// One signed-in agent connection, sealing or not.
class Agent {
 public:
  Agent(testkit::FakeApiServer& api, const std::string& host,
        std::shared_ptr<zeru::ContentSealing> sealing) {
    networking::WebSocketService::Options options;
    options.print = [](std::string_view) {};
    options.publish_pause = std::chrono::nanoseconds::zero();  // the client's own ceiling
    service_ = std::make_unique<networking::WebSocketService>(
        api.Connect(),
        std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken)),
        std::move(sealing), options);
    auto connection = service_->Connect(ctx_, "ws", host, "/ws");
    if (!connection) throw std::runtime_error(connection.error().message());
    connection_ = *connection;
    auto [run_ctx, cancel] = ctx_.WithCancel();
    cancel_ = cancel;
    run_ = std::async(std::launch::async, [this, run_ctx] {
      return service_->HandleConnection(run_ctx, *connection_, "u1", AgentUser(), nullptr, ready_);
    });
    if (!ready_->Wait(ctx_.WithTimeout(std::chrono::seconds(30)))) {
      throw std::runtime_error("the agent did not sign in");
    }
  }

  ~Agent() {
    cancel_();
    run_.wait();
  }

  base::Result<void> Publish(std::string_view subject, pv::ChannelMessage message) {
    return service_->publishChannelMessage(ctx_, *connection_, std::string(subject),
                                           std::move(message));
  }

 private:
  base::Context ctx_;
  std::unique_ptr<networking::WebSocketService> service_;
  std::shared_ptr<networking::WebSocketConnection> connection_;
  std::shared_ptr<networking::ReadySignal> ready_ = std::make_shared<networking::ReadySignal>();
  std::function<void()> cancel_;
  std::future<base::Result<void>> run_;
};

// The message server, the fake API and the clients, made once for all benchmarks.
struct Stack {
  Stack() {
    testkit::ServeGenerateJwt(api, nats);
    histories::v1::GetHistoryResponse sealed;
    sealed.mutable_history()->set_sealed(true);
    api.Reply(kGetHistory, sealed);
    const users::v1::ContentKeyring keyring = TestKeyring();
    sealing = std::make_shared<zeru::ContentSealing>(
        api.Connect(),
        std::make_shared<zeru::AccessToken>(std::string(testkit::FakeApiServer::kToken)),
        [keyring](const base::Context&) -> base::Result<std::string> {
          return keyring.SerializeAsString();
        },
        base::Clock::Real(), [](std::string_view) {});
    plain = std::make_unique<Agent>(api, nats.websocket_host(), nullptr);
    sealed_agent = std::make_unique<Agent>(api, nats.websocket_host(), sealing);
    auto subscriber = nats.ConnectClient();
    if (!subscriber) throw std::runtime_error(subscriber.error().message());
    listener = std::move(*subscriber);
    if (!listener->Subscribe(kAccountSubject) || !listener->Flush()) {
      throw std::runtime_error("the listener did not subscribe");
    }
    auto bare_client = nats.ConnectWebSocketClient();
    if (!bare_client) throw std::runtime_error(bare_client.error().message());
    bare = std::move(*bare_client);
  }

  testkit::NatsServer nats;
  testkit::FakeApiServer api;
  std::shared_ptr<zeru::ContentSealing> sealing;
  std::unique_ptr<Agent> plain;
  std::unique_ptr<Agent> sealed_agent;
  std::unique_ptr<testkit::NatsTestClient> listener;
  std::unique_ptr<testkit::NatsTestClient> bare;
};

Stack* stack = nullptr;
// Events per second of the last bare run, for the ratio of the agent's runs.
std::atomic<double> bare_events_per_second{0};

double PerSecond(std::int64_t events, Clock::time_point start) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  return seconds > 0 ? static_cast<double>(events) / seconds : 0;
}

// (d) The same bytes as an unsealed event, published bare over a WebSocket of their own.
void BM_BarePublish(benchmark::State& state) {
  pv::ChannelEvent event;
  event.set_id(rules::ids::NewUuid());
  *event.mutable_event_time() = entities::Time::Now().ToTimestamp();
  *event.mutable_message() = StreamingDelta();
  const std::string payload = event.SerializeAsString();
  const auto start = Clock::now();
  for (auto _ : state) {
    if (!stack->bare->Publish(kSessionSubject, payload)) state.SkipWithError("publish failed");
  }
  bare_events_per_second = PerSecond(state.iterations(), start);
  // Not timed: the server has taken every event.
  if (!stack->bare->Flush(std::chrono::seconds(30))) state.SkipWithError("flush failed");
  state.SetItemsProcessed(state.iterations());
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
}

// (a) Events per second through the agent's publish step, without its pause.
void PublishLoop(benchmark::State& state, Agent& agent) {
  const pv::ChannelMessage message = StreamingDelta();
  const auto start = Clock::now();
  for (auto _ : state) {
    if (!agent.Publish(kSessionSubject, message)) state.SkipWithError("publish failed");
  }
  const double rate = PerSecond(state.iterations(), start);
  state.SetItemsProcessed(state.iterations());
  // Above 1: the agent publishes faster than the bare client; below 1: its overhead.
  if (bare_events_per_second > 0) state.counters["vs_bare"] = rate / bare_events_per_second;
}

void BM_AgentPublishUnsealed(benchmark::State& state) { PublishLoop(state, *stack->plain); }
void BM_AgentPublishSealed(benchmark::State& state) { PublishLoop(state, *stack->sealed_agent); }

// (b) From the publish call to the second subscriber's receipt of the event, one at a time.
void LatencyLoop(benchmark::State& state, Agent& agent) {
  std::vector<double> micros;
  micros.reserve(static_cast<std::size_t>(state.max_iterations));
  const pv::ChannelMessage message = StreamingDelta();
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!agent.Publish(kAccountSubject, message)) {
      state.SkipWithError("publish failed");
      break;
    }
    auto received = stack->listener->NextMessage(std::chrono::seconds(10));
    if (!received) {
      state.SkipWithError("the subscriber received nothing");
      break;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double q) {
    return micros[std::min(micros.size() - 1, static_cast<std::size_t>(q * micros.size()))];
  };
  state.counters["median_us"] = at(0.5);
  state.counters["p99_us"] = at(0.99);
}

void BM_LatencyUnsealed(benchmark::State& state) { LatencyLoop(state, *stack->plain); }
void BM_LatencySealed(benchmark::State& state) { LatencyLoop(state, *stack->sealed_agent); }

// (c) CPU time of one event without the network: build, seal (or not), serialise, frame.
void EncodeLoop(benchmark::State& state, zeru::ContentSealing* sealing) {
  const base::Context ctx;
  const std::string history_id = AgentUser().HistoryID;
  const std::string subject(kSessionSubject);
  for (auto _ : state) {
    pv::ChannelEvent event;
    event.set_id(rules::ids::NewUuid());
    *event.mutable_event_time() = entities::Time::Now().ToTimestamp();
    *event.mutable_message() = StreamingDelta();
    auto sealed = zeru::SealLive(sealing, ctx, history_id, event);
    if (!sealed) {
      state.SkipWithError(sealed.error().message().c_str());
      break;
    }
    std::string payload;
    sealed->SerializeToString(&payload);
    std::string frame = networking::publishFrame(subject, payload);
    benchmark::DoNotOptimize(frame);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_EncodeUnsealed(benchmark::State& state) { EncodeLoop(state, nullptr); }
void BM_EncodeSealed(benchmark::State& state) { EncodeLoop(state, stack->sealing.get()); }

BENCHMARK(BM_BarePublish)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AgentPublishUnsealed)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_AgentPublishSealed)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_LatencyUnsealed)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_LatencySealed)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_EncodeUnsealed)->MinTime(1.0);
BENCHMARK(BM_EncodeSealed)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
  // Debian's c-ares resolver is not needed for loopback addresses.
  setenv("GRPC_DNS_RESOLVER", "native", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  try {
    Stack live;
    stack = &live;
    benchmark::RunSpecifiedBenchmarks();
    stack = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "live_bench: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
