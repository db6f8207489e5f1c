// Streaming 10,000 deltas from a loopback vendor through the Anthropic client and the OpenAI
// event-stream attempt, next to a bare libcurl read of the same bytes from the same server.
// Counters: time to the first delta (or byte), CPU of the reading thread per delta, and the
// ratio of each client's time to the bare read's.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "testkit/fake_provider_server.h"
#include "testkit/scoped_env.h"
#include "virir/internal/agents/llms/providers/anthropic.h"
#include "virir/internal/agents/llms/providers/openai_stream.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/model.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDeltas = 10'000;

std::string AnthropicStream() {
  std::string body = testkit::SseEvent(
      R"({"type":"message_start","message":{"id":"msg_1","usage":{"input_tokens":10,"output_tokens":1}}})",
      "message_start");
  body += testkit::SseEvent(
      R"({"type":"content_block_start","index":0,"content_block":{"type":"text","text":""}})",
      "content_block_start");
  for (int i = 0; i < kDeltas; ++i) {
    body += testkit::SseEvent(
        R"({"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"word "}})",
        "content_block_delta");
  }
  body += testkit::SseEvent(
      R"({"type":"message_delta","delta":{"stop_reason":"end_turn"},"usage":{"output_tokens":10000}})",
      "message_delta");
  body += testkit::SseEvent(R"({"type":"message_stop"})", "message_stop");
  return body;
}

std::string OpenAIStream() {
  std::string body;
  const std::string delta =
      nlohmann::json{{"type", "response.output_text.delta"}, {"delta", "word "}}.dump();
  for (int i = 0; i < kDeltas; ++i) body += testkit::SseEvent(delta);
  body += testkit::SseEvent(
      nlohmann::json{{"type", "response.completed"},
                     {"response", {{"id", "resp_1"}, {"output", nlohmann::json::array()}}}}
          .dump());
  return body;
}

testkit::ScriptedResponse Whole(std::string body) {
  testkit::ScriptedResponse response;
  response.headers = {{"Content-Type", "text/event-stream"}};
  response.chunked = false;
  response.pieces = {{std::move(body), std::chrono::milliseconds(0)}};
  return response;
}

// One vendor for every benchmark, serving each stream at its own path.
struct Vendor {
  Vendor() {
    std::signal(SIGPIPE, SIG_IGN);
    server.Route("POST", "/v1/messages", {Whole(AnthropicStream())});
    server.Route("GET", "/bare/anthropic", {Whole(AnthropicStream())});
    server.Route("POST", "/v1/responses", {Whole(OpenAIStream())});
    server.Route("GET", "/bare/openai", {Whole(OpenAIStream())});
  }
  testkit::FakeProviderServer server;
};

Vendor& TheVendor() {
  static Vendor vendor;
  return vendor;
}

// Seconds per bare read of each stream, for the ratios.
double bare_anthropic = 0;
double bare_openai = 0;

size_t FirstByte(char*, size_t size, size_t count, void* first) {
  auto& at = *static_cast<std::optional<Clock::time_point>*>(first);
  if (!at) at = Clock::now();
  return size * count;
}

void BareRead(benchmark::State& state, const std::string& path, double& seconds) {
  const std::string url = TheVendor().server.Url(path);
  double first_total = 0;
  double total = 0;
  for (auto _ : state) {
    CURL* curl = curl_easy_init();
    std::optional<Clock::time_point> first;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, FirstByte);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &first);
    const auto start = Clock::now();
    if (curl_easy_perform(curl) != CURLE_OK) state.SkipWithError("bare read failed");
    const auto end = Clock::now();
    curl_easy_cleanup(curl);
    total += std::chrono::duration<double>(end - start).count();
    if (first) first_total += std::chrono::duration<double>(*first - start).count();
  }
  seconds = total / static_cast<double>(state.iterations());
  state.counters["first_byte_us"] = first_total * 1e6 / static_cast<double>(state.iterations());
}

void BM_BareCurlAnthropicBytes(benchmark::State& state) {
  BareRead(state, "/bare/anthropic", bare_anthropic);
}
void BM_BareCurlOpenAIBytes(benchmark::State& state) {
  BareRead(state, "/bare/openai", bare_openai);
}

entities::LLMConversation AnthropicConversation() {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = "Write.";
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
  conversation.Model->AnthropicMetadata->RawModelName = "claude-bench";
  conversation.Model->Model = std::make_shared<entities::Model>();
  conversation.Model->Model->RawModelName = "claude-bench";
  return conversation;
}

// Runs `send` per iteration; it calls the callback once per delta.
template <typename Send>
void StreamDeltas(benchmark::State& state, double bare_seconds, Send send) {
  double first_total = 0;
  double total = 0;
  std::int64_t deltas = 0;
  for (auto _ : state) {
    std::optional<Clock::time_point> first;
    const providers::DeltaCallback on_delta = [&](const providers::StreamDelta&) {
      if (!first) first = Clock::now();
      ++deltas;
    };
    const auto start = Clock::now();
    if (!send(on_delta)) state.SkipWithError("stream failed");
    total += std::chrono::duration<double>(Clock::now() - start).count();
    if (first) first_total += std::chrono::duration<double>(*first - start).count();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["first_delta_us"] = first_total * 1e6 / iterations;
  state.counters["deltas"] = static_cast<double>(deltas) / iterations;
  // CPU time of this thread (the client's), spread over every delta of every iteration.
  state.counters["cpu_per_delta_ns"] = benchmark::Counter(
      static_cast<double>(deltas) / 1e9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  if (bare_seconds > 0) state.counters["vs_bare_read"] = total / iterations / bare_seconds;
}

void BM_AnthropicClientDeltas(benchmark::State& state) {
  testkit::ScopedEnv base("ANTHROPIC_BASE_URL", TheVendor().server.Url().c_str());
  const auto provider = providers::NewAnthropicProvider("sk-bench");
  const std::vector<entities::ChatMessage> history;
  StreamDeltas(state, bare_anthropic, [&](const providers::DeltaCallback& on_delta) {
    entities::LLMConversation conversation = AnthropicConversation();
    return provider
        ->HandleAnthropicRequestWithCache(base::Context(), history, conversation, nullptr, on_delta,
                                          nullptr)
        .has_value();
  });
}

void BM_OpenAIEventStreamDeltas(benchmark::State& state) {
  const std::string url = TheVendor().server.Url("/v1/responses");
  const providers::HeaderSet headers{{"Authorization", {"Bearer sk-bench"}}};
  const std::string body = R"({"model":"gpt-bench","input":"Write.","stream":true})";
  StreamDeltas(state, bare_openai, [&](const providers::DeltaCallback& on_delta) {
    return providers::doOpenAIStreamingAttempt(base::Context(), url, headers, body, on_delta)
        .has_value();
  });
}

// The bare reads run first: the clients' ratios use their times.
BENCHMARK(BM_BareCurlAnthropicBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareCurlOpenAIBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AnthropicClientDeltas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenAIEventStreamDeltas)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
