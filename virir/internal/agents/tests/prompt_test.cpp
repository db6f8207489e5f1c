// Model turns: retries of transient failures, pauses from a device and the record of the
// conversation in the history.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "testkit/scripted_llm_manager.h"
#include "virir/internal/agents/isolated_messages.h"
#include "virir/internal/agents/llm_retry.h"
#include "virir/internal/agents/llms/providers/errors.h"
#include "virir/internal/agents/tests/agent_test_support.h"
#include "virir/internal/agents/virir.h"

namespace agents {
namespace {

using namespace std::chrono_literals;
using namespace test_support;

constexpr char kPauseNote[] =
    "[The user paused this response before completion to provide a follow-up message. Treat the "
    "response above as partial and use the next user message as additional context.]";

providers::StreamDelta Text(std::string text) {
  providers::StreamDelta delta;
  delta.Text = std::move(text);
  return delta;
}

testkit::ScriptedLLMManager::Reply Reply(std::vector<std::string> deltas,
                                         std::optional<base::Error> error = std::nullopt,
                                         std::string text = "", bool block = false) {
  testkit::ScriptedLLMManager::Reply reply;
  for (auto& delta : deltas) reply.deltas.push_back(Text(std::move(delta)));
  reply.error = std::move(error);
  reply.text = std::move(text);
  reply.block_until_cancelled = block;
  return reply;
}

TEST(IsRetryableLLMErrorTest, Cases) {
  struct Case {
    std::optional<base::Error> error;
    bool retryable;
  };
  const Case cases[] = {
      {std::nullopt, false},
      {base::Error(base::kCanceled, "context canceled"), false},
      {base::Error(base::kDeadlineExceeded, "context deadline exceeded"), false},
      {providers::ContextWindowExceeded("too long"), false},
      {base::Error("context window exceeded: 200000 tokens"), false},
      // An overflow told only in words, even beside a transient status, is not retried.
      {base::Error("status 500: prompt is too long, maximum context length is 8192"), false},
      {base::Error("request timed out: too many tokens"), false},
      {base::Error("HTTP 429: quota exceeded for this month"), false},
      {base::Error("Error: INSUFFICIENT_QUOTA"), false},
      {base::Error("billing hard limit reached"), false},
      {base::Error("HTTP 429 Too Many Requests"), true},
      {base::Error("status 503"), true},
      {base::Error("status 5030"), false},
      {base::Error("code 524 from the edge"), true},
      {base::Error("the model is Overloaded"), true},
      {base::Error("read: connection reset by peer"), true},
      {base::Error("request timed out"), true},
      {base::Error("send prompt: websocket closed"), true},
      {base::Error(providers::ErrUnexpectedEOF, "unexpected EOF").Wrap("read stream"), true},
      {base::Error("invalid api key"), false},
      {base::Error("model not found").Wrap("anthropic: rate limit"), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isRetryableLLMError(c.error), c.retryable)
        << (c.error ? c.error->message() : std::string("no error"));
  }
}

TEST(AppendIsolatedConversationMessagesTest, SkipsEmptyPartsAndCopiesContent) {
  entities::LLMPrompt prompt;
  prompt.Prompt = "question";
  prompt.FormatType = "MARKDOWN";
  prompt.MultimodalContent = std::make_shared<entities::MultimodalContent>();
  prompt.MultimodalContent->Parts.push_back(
      std::make_shared<entities::ContentPart>(entities::ContentPart{"part", nullptr}));
  entities::LLMResponse empty;
  auto messages = appendIsolatedConversationMessages({}, &prompt, &empty);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Role, "user");
  EXPECT_EQ(messages[0].Content, "question");
  EXPECT_EQ(messages[0].FormatType, "MARKDOWN");
  ASSERT_TRUE(messages[0].MultimodalContent);
  EXPECT_NE(messages[0].MultimodalContent.get(), prompt.MultimodalContent.get());
  entities::LLMResponse answer;
  answer.Response = "answer";
  answer.FormatType = "TEXT";
  messages = appendIsolatedConversationMessages(std::move(messages), nullptr, &answer);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[1].Role, "virir");
  EXPECT_EQ(messages[1].Content, "answer");
}

class PromptTest : public ::testing::Test {
 protected:
  PromptTest() {
    auto manager = NewLocalManager("token", "u1");
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
    AgentOptions options;
    options.context = base::Context(clock_);
    options.print = [this](std::string_view line) { lines_.Add(line); };
    agent_ = New(*manager_, BareAgentUser(), {}, "ws-1", repositories::Session(), options);
    llm_ = std::make_shared<testkit::ScriptedLLMManager>(agent_.get());
    agent_->SetLLMManager(llm_);
    workflow_.ID = "wf";
    step_.ID = "s1";
    workflow_.Steps.push_back(step_);
    agent_->SetCurrentWorkflow(workflow_);
  }

  // A conversation recorded in the history, as a turn gets it.
  entities::Ref<entities::LLMConversation> Recorded(std::string id) {
    auto conversation = std::make_shared<entities::LLMConversation>();
    conversation->ID = std::move(id);
    conversation->Type = "RESULT_GENERATION";
    conversation->Prompt = std::make_shared<entities::LLMPrompt>(entities::LLMPrompt());
    conversation->Prompt->Prompt = "write it";
    conversation->Prompt->FormatType = "MARKDOWN";
    conversation->Model = std::make_shared<entities::LLMModel>();
    auto intent = std::make_shared<entities::StepLLMConversationIntent>();
    intent->WorkflowID = "wf";
    intent->StepID = "s1";
    intent->LLMConversation = conversation;
    entities::SessionHistoryItem item;
    item.ID = "item-" + conversation->ID;
    item.Type = std::string(entities::kItemLLMConversation);
    item.Details = entities::SessionHistoryItemLLMConversation{intent, "h1"};
    agent_->AddToHistories(std::move(item));
    return conversation;
  }

  // The conversation the history records under `id` now.
  entities::Ref<entities::LLMConversation> InHistory(const std::string& id) {
    for (const auto& item : agent_->GetHistories()) {
      auto* details = std::get_if<entities::SessionHistoryItemLLMConversation>(&item.Details);
      if (details && details->LLMConversationIntent->LLMConversation->ID == id) {
        return details->LLMConversationIntent->LLMConversation;
      }
    }
    return nullptr;
  }

  std::vector<std::string> Lines() { return lines_.All(); }

  entities::LLMConversationControlIntent Pause(std::string command_id,
                                               std::string history_id = "h1") {
    entities::LLMConversationControlIntent control;
    control.WorkflowID = "wf";
    control.StepID = "s1";
    control.HistoryID = std::move(history_id);
    control.CommandID = std::move(command_id);
    control.Action = entities::LLMConversationControlAction::kPause;
    return control;
  }

  std::shared_ptr<base::ScaledClock> clock_ = std::make_shared<base::ScaledClock>(1000);
  base::Context ctx_{clock_};
  std::unique_ptr<networking::Manager> manager_;
  std::unique_ptr<Virir> agent_;
  std::shared_ptr<testkit::ScriptedLLMManager> llm_;
  entities::Workflow workflow_;
  entities::WorkflowStep step_;
  test_support::Lines lines_;
};

TEST_F(PromptTest, AnsweredTurnIsRecordedWithoutTouchingTheSharedConversation) {
  auto conversation = Recorded("c1");
  llm_->AddTextReply("done");
  auto result = agent_->sendPromptWithPause(ctx_, workflow_, step_, "h1", conversation);
  ASSERT_TRUE(result.status) << result.status.error().message();
  ASSERT_TRUE(result.conversation && result.conversation->Response);
  EXPECT_EQ(result.conversation->Response->Response, "done");
  EXPECT_FALSE(conversation->Response);  // the recorded Ref is never written through
  EXPECT_EQ(conversation->Prompt->PreviousMessagesCount, 0);
  auto recorded = InHistory("c1");
  ASSERT_TRUE(recorded && recorded->Response);
  EXPECT_EQ(recorded->Response->Response, "done");
  EXPECT_FALSE(agent_->llmOperationActive());
}

TEST_F(PromptTest, TransientFailuresAreRetriedAtMostFourTimes) {
  llm_->AddReply(Reply({"lost"}, base::Error("HTTP 429 Too Many Requests")));
  auto result = agent_->sendPromptWithPause(ctx_, workflow_, step_, "h1", Recorded("c1"));
  ASSERT_FALSE(result.status);
  EXPECT_EQ(result.status.error().message(), "HTTP 429 Too Many Requests");
  EXPECT_EQ(llm_->calls().size(), 4u);
  std::vector<std::string> retries;
  for (const auto& line : Lines()) {
    if (line.starts_with("[LLM]")) retries.push_back(line);
  }
  EXPECT_EQ(retries, (std::vector<std::string>{
                         "[LLM] Retrying (1/3) in 2s after: HTTP 429 Too Many Requests",
                         "[LLM] Retrying (2/3) in 4s after: HTTP 429 Too Many Requests",
                         "[LLM] Retrying (3/3) in 8s after: HTTP 429 Too Many Requests",
                     }));
  EXPECT_EQ(InHistory("c1")->Status, "PROVIDER_API_ERROR");
}

TEST_F(PromptTest, RetryRecoversAndRestartsTheObserver) {
  llm_->AddReply(Reply({"lost"}, base::Error("status 503")));
  llm_->AddReply(Reply({"kept"}, std::nullopt, "kept"));
  std::vector<providers::StreamDeltaType> seen;
  std::vector<entities::ChatMessage> messages;
  auto result = agent_->sendPromptWithPauseAndMessages(
      ctx_, workflow_, step_, "h1", Recorded("c1"), &messages,
      [&](const providers::StreamDelta& delta) { seen.push_back(delta.Type); });
  ASSERT_TRUE(result.status) << result.status.error().message();
  EXPECT_EQ(llm_->calls().size(), 2u);
  EXPECT_EQ(llm_->calls()[0].kind, testkit::ScriptedLLMManager::CallKind::kSendPromptWithMessages);
  EXPECT_EQ(seen,
            (std::vector{providers::StreamDeltaType::Text, providers::StreamDeltaType::Restart,
                         providers::StreamDeltaType::Text}));
  EXPECT_EQ(result.conversation->Status, "UNSPECIFIED");
  EXPECT_EQ(result.conversation->Response->Response, "kept");
}

TEST_F(PromptTest, QuotaAndContextOverflowAreNotRetried) {
  for (auto error :
       {base::Error("429: quota exceeded"), providers::ContextWindowExceeded("201000 tokens")}) {
    auto llm = std::make_shared<testkit::ScriptedLLMManager>();
    llm->AddReply(Reply({}, error));
    agent_->SetLLMManager(llm);
    auto result = agent_->sendPromptWithPause(ctx_, workflow_, step_, "h1", Recorded("c1"));
    EXPECT_FALSE(result.status);
    EXPECT_EQ(llm->calls().size(), 1u) << error.message();
  }
}

TEST_F(PromptTest, PauseDuringTurnKeepsThePartialReplyWithTheNote) {
  std::promise<void> streamed;
  std::once_flag once;
  llm_->AddReply(Reply({"half an ", "answer"}, std::nullopt, "", /*block=*/true));
  std::vector<entities::ChatMessage> messages;
  auto turn = std::async(std::launch::async, [&] {
    return agent_->sendPromptWithPauseAndMessages(
        ctx_, workflow_, step_, "h1", Recorded("c1"), &messages,
        [&](const providers::StreamDelta& delta) {
          if (delta.Text == "answer") std::call_once(once, [&] { streamed.set_value(); });
        });
  });
  ASSERT_EQ(streamed.get_future().wait_for(30s), std::future_status::ready);
  EXPECT_TRUE(agent_->llmOperationActive());

  auto other = agent_->DispatchLLMConversationControl(Pause("cmd-x", "h2"));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().message(),
            "llm conversation control does not match the active conversation");
  ASSERT_TRUE(agent_->DispatchLLMConversationControl(Pause("cmd-1")));
  auto again = agent_->DispatchLLMConversationControl(Pause("cmd-2"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "llm conversation pause is already pending");

  auto result = turn.get();
  // Without a device connected nobody can give the follow-up.
  ASSERT_FALSE(result.status);
  EXPECT_EQ(result.status.error().message(), "no input from WebSocket or CLI");
  auto recorded = InHistory("c1");
  ASSERT_TRUE(recorded && recorded->Response);
  EXPECT_EQ(recorded->Status, "INTERRUPTED");
  EXPECT_EQ(recorded->ErrorMessage, "");
  EXPECT_EQ(recorded->Response->Response, std::string("half an answer\n\n") + kPauseNote);
  EXPECT_EQ(recorded->Response->FormatType, "TEXT");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Content, "write it");
  EXPECT_EQ(messages[1].Content, recorded->Response->Response);
  EXPECT_FALSE(agent_->llmOperationActive());
}

TEST_F(PromptTest, PartialReplyHoldsOnlyTheTextOfTheAttemptThatWasPaused) {
  llm_->AddReply(Reply({"from the failed attempt"}, base::Error("status 503")));
  llm_->AddReply(Reply({"fresh"}, std::nullopt, "", /*block=*/true));
  std::promise<void> streamed;
  auto turn = std::async(std::launch::async, [&] {
    return agent_->sendPromptWithPauseAndMessages(ctx_, workflow_, step_, "h1", Recorded("c1"),
                                                  nullptr,
                                                  [&](const providers::StreamDelta& delta) {
                                                    if (delta.Text == "fresh") streamed.set_value();
                                                  });
  });
  ASSERT_EQ(streamed.get_future().wait_for(30s), std::future_status::ready);
  ASSERT_TRUE(agent_->DispatchLLMConversationControl(Pause("cmd-1")));
  turn.get();
  auto recorded = InHistory("c1");
  ASSERT_TRUE(recorded && recorded->Response);
  EXPECT_EQ(recorded->Response->Response, std::string("fresh\n\n") + kPauseNote);
}

TEST_F(PromptTest, PauseBetweenTurnsPausesTheNextTurnAtOnce) {
  auto wrong = Pause("cmd-1");
  wrong.WorkflowID = "other";
  auto refused = agent_->DispatchLLMConversationControl(wrong);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "llm conversation control does not match the running workflow session");
  auto unsupported = Pause("cmd-1");
  unsupported.Action = entities::LLMConversationControlAction::kUnspecified;
  refused = agent_->DispatchLLMConversationControl(unsupported);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "unsupported llm conversation control action: 0");

  ASSERT_TRUE(agent_->DispatchLLMConversationControl(Pause("cmd-1")));
  llm_->AddReply(Reply({}, std::nullopt, "", /*block=*/true));
  auto result = agent_->sendPromptWithPause(ctx_, workflow_, step_, "h1", Recorded("c1"));
  EXPECT_FALSE(result.status);
  auto recorded = InHistory("c1");
  ASSERT_TRUE(recorded && recorded->Response);
  EXPECT_EQ(recorded->Status, "INTERRUPTED");
  // The turn was cancelled before it streamed: the note alone.
  EXPECT_EQ(recorded->Response->Response, kPauseNote);
}

Virir::Question Question(std::string text) {
  Virir::Question question;
  question.text = std::move(text);
  question.type = entities::NeedUserFeedbackType::kVirirAsk;
  return question;
}

TEST_F(PromptTest, QuestionStartDropsAPendingPause) {
  ASSERT_TRUE(agent_->DispatchLLMConversationControl(Pause("cmd-1")));
  auto asked = agent_->handleNeedFeedback(ctx_, workflow_, step_, "h1", Question("which?"));
  ASSERT_FALSE(asked);
  EXPECT_EQ(asked.error().message(), "no input from WebSocket or CLI");
  llm_->AddTextReply("done");
  auto result = agent_->sendPromptWithPause(ctx_, workflow_, step_, "h1", Recorded("c1"));
  ASSERT_TRUE(result.status) << result.status.error().message();
  EXPECT_EQ(result.conversation->Response->Response, "done");
}

}  // namespace
}  // namespace agents
