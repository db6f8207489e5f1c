// What a model's streamed reply costs the session, with a running agents::Virir against the local
// environment (the real message server behind the front door on 127.0.0.1:6000) and a phone
// that views the session, so that every flush of the stream batcher is published to it:
//
// - BM_AppendToString: the baseline, the same deltas appended to a std::string.
// - BM_StreamingDeltaCallback: the time spent in the delta callback of
//   Virir::MakeStreamingDeltaCallback per delta, while the batcher's flushes publish the growing
//   text (up to 256 KiB per reply) to the phone.
// - BM_PublishedBytes100KB: the bytes the phone receives for a 100 KB reply streamed at one
//   delta per millisecond (every publication carries the whole text so far).
//
// Each delta is timed on its own with the monotonic clock (its overhead taken off); the median,
// the 99th and 99.9th percentiles and the maximum are counters. A call runs on the caller's thread,
// so its time is its CPU time but for waits on the batcher's state lock (held by a flush while it
// copies the text) and preemption, both of which the model's reader pays as well (the thread's
// CPU clock is not read per call: a reading costs over a microsecond on some machines). The
// thread's CPU time of the whole loop per delta is a counter too; the pacing's sleeps, the same in
// both loops, make up most of it, so only the difference between the two loops tells.
//
// The fixed port needs a network namespace of its own: `./x bench` runs it in one
// (testkit/run_in_private_network build/bench/virir/internal/agents/streaming_bench).

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <google/protobuf/util/time_util.h>

#include "base/context.h"
#include "base/task_group.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "testkit/demo_stack/demo_stack.h"
#include "testkit/local_stack.h"
#include "testkit/nats_test_client.h"
#include "testkit/scripted_llm_manager.h"
#include "virir/internal/agents/handlers/line_editor.h"
#include "virir/internal/agents/tests/agent_test_support.h"
#include "virir/internal/agents/virir.h"

namespace {

namespace pv = pubsub::v1;
using namespace std::chrono_literals;
using namespace agents::test_support;
using Clock = std::chrono::steady_clock;

constexpr char kAgentId[] = "01JAGENTBENCH0000000000000";
constexpr char kPhoneId[] = "phone-bench";
constexpr char kHistoryId[] = "01JHISTORYBENCH00000000000";
constexpr char kWorkflowId[] = "wf-bench";
constexpr char kStepId[] = "ask";
constexpr char kAccountSubject[] = "user.demo-user.workflows";

// The callback benchmark: replies of 256 KiB in deltas of 32 bytes, one per 100 µs (a reply
// takes about a second, so the batcher publishes it some twenty times as it grows).
constexpr std::size_t kLongReplyBytes = 256 * 1024;
constexpr std::size_t kCallbackDeltaBytes = 32;
constexpr auto kCallbackDeltaInterval = 100us;
constexpr int kCallbackReplies = 2;
constexpr std::int64_t kDeltasPerLongReply = kLongReplyBytes / kCallbackDeltaBytes;

// The bytes benchmark: a reply of 100 KB in deltas of 100 bytes, one per millisecond.
constexpr std::size_t kShortReplyBytes = 100'000;
constexpr std::size_t kBytesDeltaBytes = 100;
constexpr auto kBytesDeltaInterval = 1ms;

// How long the set-up and the last publication of a reply may take.
constexpr auto kWait = 30s;

// `bytes` of text cut into deltas of `each` bytes.
std::vector<providers::StreamDelta> Deltas(std::size_t bytes, std::size_t each) {
  static const std::string kWords =
      "The release notes list every change since the last tag, grouped by component, with the "
      "pull requests that made them and the people who reviewed them. ";
  std::string text;
  text.reserve(bytes);
  while (text.size() < bytes) text += kWords;
  text.resize(bytes);
  std::vector<providers::StreamDelta> deltas;
  for (std::size_t at = 0; at < text.size(); at += each) {
    providers::StreamDelta delta;
    delta.Type = providers::StreamDeltaType::Text;
    delta.Text = text.substr(at, each);
    deltas.push_back(std::move(delta));
  }
  return deltas;
}

// The median time of a pair of back-to-back readings of the monotonic clock.
double ClockOverheadNs() {
  std::vector<double> pairs(10'000);
  for (double& pair : pairs) {
    const auto start = Clock::now();
    pair = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
  }
  std::nth_element(pairs.begin(), pairs.begin() + pairs.size() / 2, pairs.end());
  return pairs[pairs.size() / 2];
}

double ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// What the phone received of one reply's stream.
struct StreamTally {
  int publications = 0;
  std::size_t payload_bytes = 0;  // the message server's payloads: whole channel events
  std::size_t text_bytes = 0;     // the streaming_text of every publication
  std::size_t last_text_size = 0;
};

// A phone on the user's account subject that has opened the session's detail view, so that the
// agent publishes the session's content to it. A reader task tallies the streaming updates per
// conversation.
class Phone {
 public:
  explicit Phone(testkit::LocalStack& stack) {
    auto client = testkit::NatsTestClient::DialTcp(stack.nats().client_port());
    if (!client) throw std::runtime_error("phone: " + client.error().message());
    client_ = std::move(*client);
    const auto user = stack.nats().NewUser();
    if (auto signed_in = client_->SignIn(user.jwt, user.seed, /*echo=*/false); !signed_in) {
      throw std::runtime_error("phone: " + signed_in.error().message());
    }
    if (!client_->Subscribe(kAccountSubject, "1") ||
        !client_->Subscribe("user.demo-user.session.>", "2") || !client_->Flush()) {
      throw std::runtime_error("phone: could not subscribe");
    }
  }

  ~Phone() {
    tasks_.Cancel();
    tasks_.Wait();
  }

  // Waits for the agent's announcement, opens the detail view and waits for its page; then
  // starts the reader.
  void OpenSessionView() {
    WaitFor(pv::ChannelMessage::kStartingWorkflowIntent);
    pv::ChannelMessage open;
    auto* request = open.mutable_workflow_session_detail_request_intent();
    request->set_history_id(kHistoryId);
    request->set_request_id("bench");
    request->set_action(pv::WORKFLOW_SESSION_DETAIL_ACTION_OPEN);
    request->set_limit(50);
    auto* member = open.mutable_from();
    member->set_id(kPhoneId);
    member->set_name("Phone");
    member->set_device_type(pv::DEVICE_TYPE_MOBILE);
    member->set_status(pv::CHANNEL_USER_STATUS_ONLINE);
    pv::ChannelEvent event;
    event.set_id("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    *event.mutable_event_time() = google::protobuf::util::TimeUtil::GetCurrentTime();
    *event.mutable_message() = std::move(open);
    if (!client_->Publish(kAccountSubject, event.SerializeAsString())) {
      throw std::runtime_error("phone: could not publish the detail request");
    }
    WaitFor(pv::ChannelMessage::kWorkflowSessionDetailPageIntent);
    tasks_.Start([this](const base::Context& ctx) { Read(ctx); });
  }

  // Waits until the stream of `conversation_id` carried `text_size` bytes of text; its tally,
  // or none after kWait.
  std::optional<StreamTally> WaitForText(const std::string& conversation_id,
                                         std::size_t text_size) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kWait, [&] {
          auto found = streams_.find(conversation_id);
          return found != streams_.end() && found->second.last_text_size >= text_size;
        })) {
      return std::nullopt;
    }
    return streams_[conversation_id];
  }

 private:
  void WaitFor(pv::ChannelMessage::IntentCase intent) {
    const auto deadline = Clock::now() + kWait;
    while (Clock::now() < deadline) {
      auto message = client_->NextMessage(1s);
      if (!message) continue;
      pv::ChannelEvent event;
      if (event.ParseFromString(message->payload) && event.message().intent_case() == intent) {
        return;
      }
    }
    throw std::runtime_error("phone: no message with intent " + std::to_string(intent));
  }

  void Read(const base::Context& ctx) {
    pv::ChannelEvent event;
    while (!ctx.Done()) {
      auto message = client_->NextMessage(100ms);
      if (!message) continue;
      if (!event.ParseFromString(message->payload) ||
          !event.message().has_step_llm_streaming_intent()) {
        continue;
      }
      const auto& update = event.message().step_llm_streaming_intent();
      std::lock_guard lock(mutex_);
      StreamTally& tally = streams_[update.conversation_id()];
      ++tally.publications;
      tally.payload_bytes += message->payload.size();
      tally.text_bytes += update.streaming_text().size();
      tally.last_text_size = update.streaming_text().size();
      changed_.notify_all();
    }
  }

  std::unique_ptr<testkit::NatsTestClient> client_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, StreamTally> streams_;
  base::TaskGroup tasks_{base::Context()};  // last: the reader ends before what it uses
};

// The local environment, a running session waiting for the user's answer to its one step's
// question, and the phone viewing it. Made once for all benchmarks.
class Session {
 public:
  Session() {
    testkit::ScriptDemo(stack_.api());
    auto manager = NewLocalManager(std::string(testkit::FakeApiServer::kToken),
                                   std::string(testkit::kDemoUserId), {}, "direri-agent-bench");
    if (!manager) throw std::runtime_error(manager.error().message());
    manager_ = std::move(*manager);
    phone_ = std::make_unique<Phone>(stack_);

    agent_ = agents::New(
        *manager_, OnlineUser(kAgentId, "Bench agent", entities::DeviceType::kVirir, kHistoryId),
        OnlineUser("ws-1", "Studio Mac", entities::DeviceType::kDesktop, kHistoryId), "ws-1",
        repositories::Session(), SessionOptions(ctx_, &editor_, [](int) {}));
    agent_->SetLLMManager(std::make_shared<testkit::ScriptedLLMManager>(agent_.get()));

    // One step that asks and asks again: the session waits for the user from then on.
    workflow_ = AskingWorkflow(kWorkflowId, "Bench", kStepId, "Which release?");

    auto [run_ctx, cancel_run] = ctx_.WithCancel();
    cancel_run_ = cancel_run;
    run_ =
        std::async(std::launch::async, [this, run_ctx] { return agent_->Run(run_ctx, workflow_); });
    try {
      phone_->OpenSessionView();
    } catch (...) {
      cancel_run_();
      run_.wait();
      throw;
    }
  }

  ~Session() {
    cancel_run_();
    run_.wait();
    phone_.reset();
    agent_.reset();
  }

  agents::Virir& agent() { return *agent_; }
  Phone& phone() { return *phone_; }

 private:
  testkit::LocalStack stack_;
  const base::Context ctx_;
  std::unique_ptr<networking::Manager> manager_;
  handlers::NullLineEditor editor_;
  std::unique_ptr<Phone> phone_;
  std::unique_ptr<agents::Virir> agent_;
  entities::Workflow workflow_;
  std::function<void()> cancel_run_;
  std::future<base::Result<void>> run_;
};

Session* session = nullptr;
double clock_overhead_ns = 0;
int next_conversation = 0;
// The baseline's median, for the callback's ratio.
double append_median_ns = 0;

std::string NewConversationId() { return "01JCONVBENCH" + std::to_string(++next_conversation); }

// Median, 99th and 99.9th percentiles and maximum of the per-delta times as counters; the median.
double ReportTimes(benchmark::State& state, std::vector<double>& ns, double cpu_ns) {
  if (ns.empty()) return 0;
  std::sort(ns.begin(), ns.end());
  const auto at = [&](double q) {
    return ns[std::min(ns.size() - 1,
                       static_cast<std::size_t>(q * static_cast<double>(ns.size())))];
  };
  state.counters["median_ns"] = at(0.5);
  state.counters["p99_ns"] = at(0.99);
  // The callback starts the batcher's timer (a task on a thread of its own) once per window of
  // 50 ms, about one delta in 500 here: this percentile shows it.
  state.counters["p999_ns"] = at(0.999);
  state.counters["max_ns"] = ns.back();
  state.counters["thread_cpu_per_delta_ns"] = cpu_ns / static_cast<double>(ns.size());
  return at(0.5);
}

// Times `deliver` for each delta, one delta per `interval` on a fixed schedule; `reply_done` runs
// (untimed) after each whole reply.
template <typename Deliver, typename ReplyDone>
void PacedLoop(benchmark::State& state, const std::vector<providers::StreamDelta>& deltas,
               Clock::duration interval, Deliver deliver, ReplyDone reply_done,
               std::vector<double>& ns, double& cpu_ns) {
  ns.reserve(static_cast<std::size_t>(state.max_iterations));
  std::size_t next = 0;
  auto due = Clock::now();
  const double cpu_start = ThreadCpuNs();
  for (auto _ : state) {
    due += interval;
    std::this_thread::sleep_until(due);
    const providers::StreamDelta& delta = deltas[next];
    const auto start = Clock::now();
    deliver(delta);
    const auto end = Clock::now();
    const double took = std::max(
        0.0, std::chrono::duration<double, std::nano>(end - start).count() - clock_overhead_ns);
    ns.push_back(took);
    state.SetIterationTime(took * 1e-9);
    if (++next == deltas.size()) {
      reply_done();
      next = 0;
    }
  }
  cpu_ns = ThreadCpuNs() - cpu_start;
}

void BM_AppendToString(benchmark::State& state) {
  const auto deltas = Deltas(kLongReplyBytes, kCallbackDeltaBytes);
  std::string text;
  std::vector<double> ns;
  double cpu_ns = 0;
  PacedLoop(
      state, deltas, kCallbackDeltaInterval, [&](const auto& delta) { text += delta.Text; },
      [&] {
        benchmark::DoNotOptimize(text.data());
        text = std::string();
      },
      ns, cpu_ns);
  append_median_ns = ReportTimes(state, ns, cpu_ns);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCallbackDeltaBytes));
}

void BM_StreamingDeltaCallback(benchmark::State& state) {
  const auto deltas = Deltas(kLongReplyBytes, kCallbackDeltaBytes);
  agents::Virir& agent = session->agent();
  std::vector<std::string> conversations{NewConversationId()};
  auto callbacks = agent.MakeStreamingDeltaCallback(kWorkflowId, kStepId, conversations.back());
  std::vector<double> ns;
  double cpu_ns = 0;
  PacedLoop(
      state, deltas, kCallbackDeltaInterval,
      [&](const providers::StreamDelta& delta) { callbacks.on_delta(delta); },
      [&] {
        callbacks.finish();
        conversations.push_back(NewConversationId());
        callbacks = agent.MakeStreamingDeltaCallback(kWorkflowId, kStepId, conversations.back());
      },
      ns, cpu_ns);
  callbacks.finish();
  callbacks = {};
  const double median = ReportTimes(state, ns, cpu_ns);
  if (append_median_ns > 0) state.counters["median_vs_append"] = median / append_median_ns;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kCallbackDeltaBytes));
  // Every whole reply reached the phone, in about one publication per 50 ms.
  conversations.pop_back();  // the pair made after the last reply got no delta
  int publications = 0;
  for (const auto& conversation : conversations) {
    auto tally = session->phone().WaitForText(conversation, kLongReplyBytes);
    if (!tally) {
      state.SkipWithError("the phone did not receive a whole reply");
      return;
    }
    publications += tally->publications;
  }
  state.counters["publications_per_reply"] =
      static_cast<double>(publications) / static_cast<double>(conversations.size());
}

void BM_PublishedBytes100KB(benchmark::State& state) {
  const auto deltas = Deltas(kShortReplyBytes, kBytesDeltaBytes);
  agents::Virir& agent = session->agent();
  StreamTally tally;
  for (auto _ : state) {
    const std::string conversation = NewConversationId();
    auto callbacks = agent.MakeStreamingDeltaCallback(kWorkflowId, kStepId, conversation);
    auto due = Clock::now();
    for (const auto& delta : deltas) {
      due += kBytesDeltaInterval;
      std::this_thread::sleep_until(due);
      callbacks.on_delta(delta);
    }
    callbacks.finish();
    auto received = session->phone().WaitForText(conversation, kShortReplyBytes);
    if (!received) {
      state.SkipWithError("the phone did not receive the whole reply");
      return;
    }
    tally = *received;
  }
  state.counters["reply_bytes"] = static_cast<double>(kShortReplyBytes);
  state.counters["publications"] = tally.publications;
  state.counters["published_bytes"] = static_cast<double>(tally.payload_bytes);
  state.counters["published_text_bytes"] = static_cast<double>(tally.text_bytes);
  state.counters["bytes_per_reply_byte"] =
      static_cast<double>(tally.payload_bytes) / static_cast<double>(kShortReplyBytes);
}

BENCHMARK(BM_AppendToString)
    ->UseManualTime()
    ->Iterations(kDeltasPerLongReply)
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StreamingDeltaCallback)
    ->UseManualTime()
    ->Iterations(kDeltasPerLongReply* kCallbackReplies)
    ->Unit(benchmark::kNanosecond);
BENCHMARK(BM_PublishedBytes100KB)->UseRealTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Debian's c-ares resolver is not needed for loopback addresses.
  setenv("GRPC_DNS_RESOLVER", "native", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  clock_overhead_ns = ClockOverheadNs();
  try {
    Session live;
    session = &live;
    benchmark::RunSpecifiedBenchmarks();
    session = nullptr;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "streaming_bench: %s\n", e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
