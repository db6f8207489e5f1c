// How long the transcript's per-update work takes on realistic sessions, beside one plain JSON
// serialisation of the same items: a history update's payload (fingerprints, the choice of
// changed items, the intent in its wire form; nothing published), a save's diff, the catch-up
// tail and a detail page. Prints milliseconds per operation and the ratio to the plain
// serialisation.
//
//   ./x bench            (optimised build in build/bench; runs after the live-channel bench)

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "virir/internal/agents/transcript/detail_page.h"
#include "virir/internal/agents/transcript/fingerprints.h"
#include "virir/internal/agents/transcript/history_list.h"
#include "virir/internal/agents/transcript/save_diff.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/networking/step_history_update.h"

namespace {

using entities::SessionHistoryItem;

std::string Text(std::size_t bytes, int seed) {
  static const std::string kWords =
      "the agent reads the file and runs the tests then writes a short report of what changed ";
  std::string text;
  text.reserve(bytes);
  for (std::size_t i = static_cast<std::size_t>(seed) % kWords.size(); text.size() < bytes; ++i) {
    text += kWords[i % kWords.size()];
  }
  return text;
}

// A session like a working one: per round a question and answer, then model turns and tool
// calls (folded into activity groups), a user message now and then.
std::vector<SessionHistoryItem> Session(int count) {
  transcript::HistoryList list;
  int n = 0;
  auto id = [&] { return "01J" + std::to_string(1000000 + n++); };
  auto time = [&] { return entities::Time::FromUnix(1'700'000'000 + n); };
  while (static_cast<int>(list.size()) < count) {
    const int round = n;
    {
      entities::SessionHistoryItemUserInput input;
      input.NeedInputIntent = std::make_shared<entities::StepNeedUserFeedbackIntent>();
      input.NeedInputIntent->WorkflowID = "wf";
      input.NeedInputIntent->StepID = "step-" + std::to_string(round % 7);
      input.NeedInputIntent->Type = entities::NeedUserFeedbackType::kVirirAsk;
      input.InputIntent = std::make_shared<entities::StepUserFeedbackIntent>();
      input.InputIntent->Feedback = Text(200, round);
      input.HistoryId = "H";
      transcript::AddToHistories(list, {id(), time(), "user_input", std::move(input)});
    }
    for (int k = 0; k < 3; ++k) {
      entities::SessionHistoryItemLLMConversation turn;
      turn.HistoryId = "H";
      turn.LLMConversationIntent = std::make_shared<entities::StepLLMConversationIntent>();
      turn.LLMConversationIntent->WorkflowID = "wf";
      auto conversation = std::make_shared<entities::LLMConversation>();
      conversation->ID = id();
      conversation->Response = std::make_shared<entities::LLMResponse>();
      conversation->Response->Response = Text(1500, round + k);
      turn.LLMConversationIntent->LLMConversation = conversation;
      transcript::AddToHistories(list, {id(), time(), "llm_conversation", std::move(turn)});

      entities::SessionHistoryItemToolCall call;
      call.HistoryId = "H";
      call.StartIntent = std::make_shared<entities::StepToolStartIntent>();
      call.StartIntent->WorkflowID = "wf";
      call.StartIntent->ToolName = "bash";
      call.OutputIntent = std::make_shared<entities::StepToolOutputIntent>();
      call.OutputIntent->RawToolOutput = Text(3000, round * 3 + k);
      call.ShortSummary = "ran the tests";
      transcript::AddToHistories(list, {id(), time(), "tool_call", std::move(call)});
    }
    if (round % 3 == 0) {
      entities::SessionHistoryItemUserMessage message;
      message.MessageIntent = std::make_shared<entities::WorkflowUserMessageIntent>();
      message.MessageIntent->Text = Text(300, round);
      message.HistoryId = "H";
      transcript::AddToHistories(list, {id(), time(), "user_message", std::move(message)});
    }
  }
  list.resize(static_cast<std::size_t>(count));
  return list;
}

// Mean milliseconds per run of `op`: at least 3 runs and about 300 ms in all.
double MillisPerOp(const std::function<void()>& op) {
  using Clock = std::chrono::steady_clock;
  int runs = 0;
  const auto start = Clock::now();
  while (runs < 3 || Clock::now() - start < std::chrono::milliseconds(300)) {
    op();
    ++runs;
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / runs;
}

volatile std::size_t sink = 0;

}  // namespace

int main() {
  std::printf("%-8s %-22s %12s %8s\n", "items", "operation", "ms/op", "ratio");
  for (int count : {100, 1000, 5000}) {
    const std::vector<SessionHistoryItem> items = Session(count);
    // Saved and sent up to the last 10 items, as after a while of running.
    const std::vector<SessionHistoryItem> older(items.begin(), items.end() - 10);
    const transcript::Fingerprints stored =
        transcript::FingerprintMap(older, transcript::historyFingerprints(older));

    const double plain = MillisPerOp([&] {
      auto json = entities::json::Marshal(items);
      sink = sink + (json ? json->size() : 0);
    });
    struct Row {
      const char* name;
      std::function<void()> op;
    };
    const Row rows[] = {
        {"update payload",
         [&] {
           auto payload = transcript::ChooseUpdateItems(items, stored, stored, false);
           networking::StepHistoryUpdate update;
           update.WorkflowID = "wf";
           update.HistoryID = "H";
           update.HistoryItemRefs = std::move(payload.refs);
           update.HistoryItems = std::move(payload.items);
           auto proto = update.Proto();
           sink = sink + (proto ? static_cast<std::size_t>(proto->ByteSizeLong()) : 0);
         }},
        {"save diff",
         [&] {
           auto diff = transcript::ComputeSaveDiff(items, stored);
           sink = sink + diff.changed.size();
         }},
        {"catch-up tail",
         [&] {
           auto fingerprints = transcript::historyFingerprints(items);
           sink = sink + transcript::CatchUpTailStart(items, fingerprints, stored);
         }},
        {"detail page",
         [&] {
           auto fingerprints = transcript::historyFingerprints(items);
           auto cut = transcript::detailPage(items, fingerprints, stored, items.size(), 30);
           std::vector<SessionHistoryItem> page(
               items.begin() + static_cast<std::ptrdiff_t>(cut.start),
               items.begin() + static_cast<std::ptrdiff_t>(cut.end));
           sink = sink + page.size();
         }},
    };
    std::printf("%-8d %-22s %12.3f %8s\n", count, "plain JSON (baseline)", plain, "1.00");
    for (const Row& row : rows) {
      const double ms = MillisPerOp(row.op);
      std::printf("%-8d %-22s %12.3f %8.2f\n", count, row.name, ms, ms / plain);
    }
  }
  return 0;
}
