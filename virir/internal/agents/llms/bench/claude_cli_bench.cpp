// The Claude Code back-end's second turn after a 200-message history, against the scripted CLI:
// with the warm session (only the new prompt goes to the CLI) and with a fresh process that
// replays the whole history. Counters: bytes written to the CLI per turn.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "testkit/script_dir.h"
#include "virir/internal/agents/llms/providers/claude_cli.h"
#include "virir/internal/agents/llms/providers/tests/fake_claude_cli.h"

namespace {

constexpr int kHistory = 200;

entities::LLMConversation Conversation(std::string prompt) {
  entities::LLMConversation conversation;
  conversation.Prompt = std::make_shared<entities::LLMPrompt>();
  conversation.Prompt->Prompt = std::move(prompt);
  conversation.Model = std::make_shared<entities::LLMModel>();
  conversation.Model->Model = std::make_shared<entities::Model>();
  conversation.Model->Model->Provider = "claude-cli";
  conversation.Model->Model->RawModelName = "claude-cli/sonnet";
  return conversation;
}

entities::ChatMessage Message(std::string role, std::string text) {
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.Content = std::move(text);
  return message;
}

// A history of kHistory messages of about 400 bytes each.
std::vector<entities::ChatMessage> History() {
  std::vector<entities::ChatMessage> messages;
  for (int i = 0; i < kHistory; ++i) {
    messages.push_back(Message(i % 2 == 0 ? "user" : "virir",
                               "Message " + std::to_string(i) + ": " + std::string(400, 'x')));
  }
  return messages;
}

std::size_t Written(const testkit::ScriptDir& dir) {
  std::error_code ignored;
  const auto size = std::filesystem::file_size(dir.path() / "input.log", ignored);
  return ignored ? 0 : static_cast<std::size_t>(size);
}

// One turn after `messages`; appends its prompt and answer.
void Turn(benchmark::State& state, providers::ClaudeCLIProvider& provider,
          std::vector<entities::ChatMessage>& messages, const std::string& directory,
          const std::string& prompt) {
  entities::LLMConversation conversation = Conversation(prompt);
  base::Result<void> turn = provider.Handle(base::Context(), messages, conversation, nullptr,
                                            nullptr, nullptr, directory);
  if (!turn) {
    state.SkipWithError(turn.error().message().c_str());
    return;
  }
  messages.push_back(Message("user", prompt));
  messages.push_back(Message("virir", conversation.Response->Response));
}

void BM_SecondTurnWarmSession(benchmark::State& state) {
  testkit::ScriptDir dir;
  providers::ClaudeCLIProvider provider(providers::testing::WriteFakeClaudeCLI(dir));
  const std::string directory = dir.path().string();
  std::vector<entities::ChatMessage> messages = History();
  Turn(state, provider, messages, directory, "first turn");  // replays the history once
  std::size_t written = 0;
  int turn = 0;
  for (auto _ : state) {
    const std::size_t before = Written(dir);
    Turn(state, provider, messages, directory, "next turn " + std::to_string(++turn));
    written += Written(dir) - before;
  }
  state.counters["bytes_to_cli"] =
      benchmark::Counter(static_cast<double>(written), benchmark::Counter::kAvgIterations);
}

void BM_SecondTurnFreshProcess(benchmark::State& state) {
  testkit::ScriptDir dir;
  const std::string path = providers::testing::WriteFakeClaudeCLI(dir);
  const std::string directory = dir.path().string();
  std::vector<entities::ChatMessage> history = History();
  history.push_back(Message("user", "first turn"));
  history.push_back(Message("virir", "echo: first turn"));
  std::size_t written = 0;
  for (auto _ : state) {
    std::vector<entities::ChatMessage> messages = history;
    providers::ClaudeCLIProvider provider(path);  // a new process, started by the turn
    const std::size_t before = Written(dir);
    Turn(state, provider, messages, directory, "next turn");
    written += Written(dir) - before;
    state.PauseTiming();
    provider.Close();
    state.ResumeTiming();
  }
  state.counters["bytes_to_cli"] =
      benchmark::Counter(static_cast<double>(written), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_SecondTurnWarmSession)->Iterations(50)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondTurnFreshProcess)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
