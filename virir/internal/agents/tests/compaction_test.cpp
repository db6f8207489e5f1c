// Session model overrides and context compaction of a running session: manual requests on their
// own task, threshold compaction after a turn, the recorded history item, the availability
// report, and model switches. The documents and models come from the fake API on the local
// environment's port; the model is scripted.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "documents/v1/documents_api.pb.h"
#include "models/v1/models_api.pb.h"
#include "testkit/fake_api_server.h"
#include "testkit/scripted_llm_manager.h"
#include "virir/internal/agents/compaction_plan.h"
#include "virir/internal/agents/llms/providers/errors.h"
#include "virir/internal/agents/tests/agent_test_support.h"
#include "virir/internal/agents/tests/history_test_support.h"
#include "virir/internal/agents/tests/native_resolver.h"
#include "virir/internal/agents/virir.h"

namespace agents {
namespace {

using namespace std::chrono_literals;
using entities::ChatMessage;
using entities::SessionHistoryItem;
using namespace test_support;

constexpr auto kWait = 20s;  // generous: a loaded machine under the sanitizers

constexpr char kGetDocument[] = "/documents.v1.DocumentsAPI/GetDocument";
constexpr char kGetModels[] = "/models.v1.ModelsAPI/GetModels";

// The scripted model, whose summary turns (SendPromptWithMessages) can be held until released.
class GatedLLM final : public llms::LLMManager {
 public:
  explicit GatedLLM(llms::LLMSessionInfo* session) : script(session) {}
  testkit::ScriptedLLMManager script;

  void Hold() {
    std::lock_guard lock(mu_);
    held_ = true;
  }
  bool WaitUntilHeld() {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, kWait, [&] { return waiting_; });
  }
  void Release() {
    std::lock_guard lock(mu_);
    held_ = false;
    cv_.notify_all();
  }

  base::Result<void> SendPrompt(const base::Context& ctx, entities::LLMConversation& conversation,
                                const providers::DeltaCallback& on_delta) override {
    return script.SendPrompt(ctx, conversation, on_delta);
  }
  base::Result<void> SendPromptWithMessages(const base::Context& ctx,
                                            const std::vector<entities::ChatMessage>& messages,
                                            entities::LLMConversation& conversation,
                                            const providers::DeltaCallback& on_delta) override {
    {
      std::unique_lock lock(mu_);
      if (held_) {
        waiting_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return !held_; });
        waiting_ = false;
      }
    }
    return script.SendPromptWithMessages(ctx, messages, conversation, on_delta);
  }
  base::Result<void> Prepare(const base::Context& ctx,
                             entities::LLMConversation& conversation) override {
    return script.Prepare(ctx, conversation);
  }
  void Close() override { script.Close(); }
  base::Result<std::vector<llms::LocalModel>> GetOllamaModels(const base::Context& ctx) override {
    return script.GetOllamaModels(ctx);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool held_ = false;
  bool waiting_ = false;
};

testkit::FakeApiServer::Options LocalApi() {
  testkit::FakeApiServer::Options options;
  options.address = "127.0.0.1:6000";
  return options;
}

entities::Ref<entities::LLMModel> OpenAIModel(std::string raw) {
  auto model = std::make_shared<entities::LLMModel>();
  model->OpenAIMetadata = std::make_shared<entities::OpenAIModelMetadata>();
  model->OpenAIMetadata->RawModelName = std::move(raw);
  return model;
}

entities::Ref<entities::LLMModel> AnthropicModel(std::string raw) {
  auto model = std::make_shared<entities::LLMModel>();
  model->AnthropicMetadata = std::make_shared<entities::AnthropicModelMetadata>();
  model->AnthropicMetadata->RawModelName = std::move(raw);
  return model;
}

class CompactionTest : public ::testing::Test {
 protected:
  CompactionTest() : api_(LocalApi()) {
    models::v1::GetModelsResponse catalogue;
    auto* gpt = catalogue.add_models();
    gpt->set_id("m-gpt");
    gpt->set_provider(models::v1::MODEL_PROVIDER_OPENAI);
    gpt->set_raw_model_name("gpt-x");
    gpt->set_context_limit(100'000);
    auto* claude = catalogue.add_models();
    claude->set_id("m-claude");
    claude->set_provider(models::v1::MODEL_PROVIDER_ANTHROPIC);
    claude->set_raw_model_name("claude-y");
    claude->set_context_limit(200'000);
    api_.Reply(kGetModels, catalogue);
    api_.Handle(kGetDocument,
                [](const google::protobuf::Message& request, google::protobuf::Message& response) {
                  const auto& get = static_cast<const documents::v1::GetDocumentRequest&>(request);
                  if (get.document_id() == "doc-missing")
                    return grpc::Status(grpc::NOT_FOUND, "no such doc");
                  auto& reply = static_cast<documents::v1::GetDocumentResponse&>(response);
                  reply.mutable_document()->set_id(get.document_id());
                  reply.mutable_document()->set_content(
                      get.document_id() == "doc-blank" ? " \n " : "  Summarise.\n");
                  return grpc::Status::OK;
                });

    auto manager = NewLocalManager(std::string(testkit::FakeApiServer::kToken), "u1");
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
    AgentOptions options;
    options.print = [this](std::string_view line) {
      std::lock_guard lock(lines_mu_);
      lines_.emplace_back(line);
      lines_cv_.notify_all();
    };
    agent_ = New(*manager_, BareAgentUser(), {}, "ws-1", repositories::Session(), options);
    llm_ = std::make_shared<GatedLLM>(agent_.get());
    agent_->SetLLMManager(llm_);
    auto loaded = agent_->loadAvailableModels(base::Context());
    EXPECT_TRUE(loaded) << loaded.error().message();

    item_ = Item("item-a", OpenAIModel("gpt-x"));
    entities::Workflow workflow;
    workflow.ID = "w1";
    workflow.Steps.resize(2);
    workflow.Steps[0].ID = "s1";
    workflow.Steps[0].ExpectedOutputs.push_back({"eo1", "", {item_, Item("item-b", nullptr)}, ""});
    workflow.Steps[1].ID = "s2";
    workflow.Steps[1].ExpectedOutputs.push_back({"eo2", "", {Item("item-c", nullptr)}, ""});
    agent_->SetCurrentWorkflow(workflow);
    agent_->SetCurrentStepID("s1");
    base_ = entities::Time::Now().UnixSeconds() - 3600;
  }

  ~CompactionTest() override { llm_->Release(); }

  static entities::OutputItem Item(std::string id, entities::Ref<entities::LLMModel> model) {
    entities::OutputItem item;
    item.ID = std::move(id);
    item.Purpose = entities::OutputItemPurpose::kDirectResponse;
    if (model) {
      item.SetModel(*model);
      item.CompactionConfig = std::make_shared<entities::CompactionConfig>();
      item.CompactionConfig->AutoCompactionEnabled = true;
      item.CompactionConfig->ReserveTokenCount = 20'000;
      item.CompactionConfig->SummaryInstructionDocumentID = "doc-summary";
    }
    return item;
  }

  entities::Time At(std::int64_t second) const { return entities::Time::FromUnix(base_ + second); }

  ChatMessage Message(std::string role, std::int64_t second, std::string content) const {
    return ChatMessageAt(std::move(role), At(second), std::move(content));
  }

  void AddAnsweredQuestion(std::string id, entities::Time time) {
    agent_->AddToHistories(QuestionItem(std::move(id), time));
  }

  // The step so far: started at 0, questions answered at 10 and 20, three messages.
  void TwoTurns() {
    agent_->AddToHistories(StepStartItem("start", At(0), "s1"));
    AddAnsweredQuestion("q1", At(10));
    AddAnsweredQuestion("q2", At(20));
    agent_->AppendSessionStepMessages({Message("user", 5, "first question"),
                                       Message("virir", 12, "first answer"),
                                       Message("user", 22, "second question")});
  }

  // The newest compaction item.
  std::optional<entities::SessionHistoryItemCompaction> LastCompaction() const {
    std::optional<entities::SessionHistoryItemCompaction> last;
    for (const auto& item : flattenHistoryItems(agent_->GetHistories())) {
      if (const auto* c = std::get_if<entities::SessionHistoryItemCompaction>(&item.Details)) {
        last = *c;
      }
    }
    return last;
  }
  std::size_t CompactionCount() const {
    std::size_t count = 0;
    for (const auto& item : agent_->GetHistories()) count += item.Type == "compaction";
    return count;
  }
  // Waits for the newest compaction to complete and its run to end.
  std::optional<entities::SessionHistoryItemCompaction> WaitForCompletion() const {
    auto until = std::chrono::steady_clock::now() + kWait;
    while (std::chrono::steady_clock::now() < until) {
      auto last = LastCompaction();
      if (last && last->CompletedIntent &&
          agent_->compactionAvailability()->UnavailableReason !=
              entities::CompactionUnavailableReason::kInProgress) {
        return last;
      }
      std::this_thread::sleep_for(5ms);
    }
    return std::nullopt;
  }
  bool WaitForLine(const std::string& line) {
    std::unique_lock lock(lines_mu_);
    return lines_cv_.wait_for(
        lock, kWait, [&] { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); });
  }
  std::vector<std::string> StepContents() const {
    std::vector<std::string> out;
    for (const auto& message : agent_->GetSessionStepMessages()) out.push_back(message.Content);
    return out;
  }
  entities::CompactionRequestIntent Request(std::string request_id = "r1") const {
    return {"w1", "s1", "h1", std::move(request_id), ""};
  }

  testkit::FakeApiServer api_;
  std::unique_ptr<networking::Manager> manager_;
  std::shared_ptr<GatedLLM> llm_;
  std::unique_ptr<Virir> agent_;
  entities::OutputItem item_;
  std::int64_t base_ = 0;
  std::mutex lines_mu_;
  std::condition_variable lines_cv_;
  std::vector<std::string> lines_;
};

TEST_F(CompactionTest, AManualRequestSummarisesTheTurnsBeforeTheNewestAnswer) {
  TwoTurns();
  agent_->setActiveOutputItem(item_);
  testkit::ScriptedLLMManager::Reply reply;
  reply.text = "the summary";
  reply.cost = std::make_shared<entities::LLMCost>();
  reply.cost->InputTokens = 100;
  reply.cost->OutputTokens = 20;
  llm_->script.AddReply(reply);
  llm_->script.AddTextReply("second summary");

  entities::CompactionRequestIntent request = Request();
  request.CustomInstructions = "  be brief \n";
  ASSERT_TRUE(agent_->DispatchCompactionRequest(request));
  auto done = WaitForCompletion();
  ASSERT_TRUE(done);
  const auto& completed = *done->CompletedIntent;
  EXPECT_EQ(completed.Status, entities::CompactionStatus::kCompleted) << completed.ErrorMessage;
  EXPECT_EQ(completed.Reason, entities::CompactionReason::kManual);
  EXPECT_EQ(completed.RequestID, "r1");
  EXPECT_EQ(completed.Summary, "the summary");
  EXPECT_EQ(completed.FirstRetainedHistoryItemID, "q2");
  EXPECT_EQ(completed.RetainedHistoryItemIDs, std::vector<std::string>{"q2"});
  EXPECT_EQ(completed.TokensBefore, 4u + 3u + 4u);
  ASSERT_TRUE(completed.SummaryModel && completed.SummaryModel->Model);
  EXPECT_EQ(completed.SummaryModel->Model->RawModelName, "gpt-x");
  ASSERT_TRUE(completed.SummaryCost);
  EXPECT_EQ(completed.SummaryCost->InputTokens, 100);
  EXPECT_EQ(done->StartIntent->CompactionID, completed.CompactionID);
  EXPECT_EQ(done->StartIntent->StepID, "s1");

  // The summary replaces what came before the kept turn and carries the completion time.
  auto messages = agent_->GetSessionStepMessages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Content, "[Compaction summary]\nthe summary");
  EXPECT_EQ(messages[0].Role, "user");
  EXPECT_EQ(messages[0].CreatedAt, completed.CompletedAt);
  EXPECT_EQ(messages[1].Content, "second question");
  EXPECT_EQ(completed.EstimatedTokensAfter, estimateMessages(messages));

  // The compaction item stands before the first kept item.
  auto items = agent_->GetHistories();
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[2].Type, "compaction");
  EXPECT_EQ(items[3].ID, "q2");

  // The summary turn: no earlier messages, the framed conversation, the extra instructions.
  auto calls = llm_->script.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].kind, testkit::ScriptedLLMManager::CallKind::kSendPromptWithMessages);
  EXPECT_TRUE(calls[0].messages.empty());
  EXPECT_EQ(calls[0].prompt,
            "Summarise.\n\n<conversation>\n[User]: first question\n\n[Assistant]: first "
            "answer\n</conversation>\n\nAdditional instructions:\nbe brief");
  EXPECT_EQ(calls[0].provider, "openai");
  EXPECT_EQ(agent_->Costs().input_tokens, 100);

  // A later answer from before the summary's time leaves nothing to compact before it.
  AddAnsweredQuestion("q3", At(30));
  agent_->AppendSessionStepMessages({Message("virir", 31, "third")});
  auto refused = agent_->runCompaction(base::Context(), &item_,
                                       entities::CompactionReason::kThreshold, "", "");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "nothing to compact before the retained turn");
  EXPECT_EQ(agent_->compactionAvailability()->UnavailableReason,
            entities::CompactionUnavailableReason::kNothingBeforeRetainedTail);
  EXPECT_EQ(CompactionCount(), 1u);

  // One answered after it: the summary and the turns up to it are compacted again.
  AddAnsweredQuestion("q4", entities::Time::FromUnix(entities::Time::Now().UnixSeconds() + 3600));
  ASSERT_TRUE(agent_->runCompaction(base::Context(), &item_, entities::CompactionReason::kThreshold,
                                    "", ""));
  EXPECT_EQ(StepContents(), std::vector<std::string>{"[Compaction summary]\nsecond summary"});
  EXPECT_NE(llm_->script.calls().back().prompt.find(
                "[User]: [Compaction summary]\nthe summary\n\n[User]: second question"),
            std::string::npos);
}

TEST_F(CompactionTest, ASummaryWrittenWhileTheStepGoesOnKeepsTheNewMessages) {
  TwoTurns();
  agent_->setActiveOutputItem(item_);
  llm_->script.AddTextReply("the summary");
  llm_->Hold();
  ASSERT_TRUE(agent_->DispatchCompactionRequest(Request("r1")));
  ASSERT_TRUE(llm_->WaitUntilHeld());

  // While it runs: reported in progress, and a second request's task is refused.
  auto availability = agent_->compactionAvailability();
  EXPECT_TRUE(availability->Configured);
  EXPECT_FALSE(availability->CanCompact);
  EXPECT_EQ(availability->UnavailableReason, entities::CompactionUnavailableReason::kInProgress);
  ASSERT_TRUE(agent_->DispatchCompactionRequest(Request("r2")));
  EXPECT_TRUE(WaitForLine("Compaction request failed: compaction is already in progress"));

  // A turn of the step appends meanwhile.
  agent_->AppendSessionStepMessages({Message("user", 40, "asked meanwhile")});
  llm_->Release();
  auto done = WaitForCompletion();
  ASSERT_TRUE(done);
  EXPECT_EQ(done->CompletedIntent->Status, entities::CompactionStatus::kCompleted)
      << done->CompletedIntent->ErrorMessage;
  EXPECT_EQ(StepContents(), (std::vector<std::string>{"[Compaction summary]\nthe summary",
                                                      "second question", "asked meanwhile"}));
  EXPECT_EQ(done->CompletedIntent->EstimatedTokensAfter,
            estimateMessages(agent_->GetSessionStepMessages()));
}

TEST_F(CompactionTest, AFailedCompactionIsRecordedAndLeavesTheMessages) {
  TwoTurns();
  agent_->setActiveOutputItem(item_);
  const std::vector<std::string> before = StepContents();
  testkit::ScriptedLLMManager::Reply failing;
  failing.error = base::Error("provider exploded");
  testkit::ScriptedLLMManager::Reply blank;
  blank.text = "  \n";
  llm_->script.AddReply(failing);  // the replies of the last two cases, in order
  llm_->script.AddReply(blank);
  const struct {
    std::string document;
    std::string error;
  } cases[] = {
      {"doc-blank", "compaction summary instruction document was empty"},
      {"doc-missing",
       "failed to get compaction summary instruction document: failed to get document: "},
      {"doc-summary", "provider exploded"},
      {"doc-summary", "compaction summary was empty"},
  };
  for (const auto& c : cases) {
    entities::OutputItem item = item_;
    item.CompactionConfig = std::make_shared<entities::CompactionConfig>(*item_.CompactionConfig);
    item.CompactionConfig->SummaryInstructionDocumentID = c.document;
    auto compacted = agent_->runCompaction(base::Context(), &item,
                                           entities::CompactionReason::kOverflow, "", "");
    ASSERT_FALSE(compacted) << c.document;
    EXPECT_TRUE(compacted.error().message().starts_with(c.error)) << compacted.error().message();
    auto last = LastCompaction();
    ASSERT_TRUE(last && last->CompletedIntent) << c.document;
    EXPECT_EQ(last->CompletedIntent->Status, entities::CompactionStatus::kFailed);
    EXPECT_EQ(last->CompletedIntent->ErrorMessage, compacted.error().message());
    EXPECT_EQ(last->CompletedIntent->Reason, entities::CompactionReason::kOverflow);
    EXPECT_FALSE(last->CompletedIntent->CompletedAt.IsZero());
    EXPECT_EQ(StepContents(), before) << c.document;
  }
  EXPECT_EQ(CompactionCount(), 4u);
  // Nothing runs any more.
  EXPECT_TRUE(agent_->compactionAvailability()->CanCompact);
}

TEST_F(CompactionTest, RequestsThatDoNotMatchTheStepAreRefused) {
  TwoTurns();
  agent_->setActiveOutputItem(item_);
  const struct {
    entities::CompactionRequestIntent request;
    std::string error;
  } cases[] = {
      {{"w1", "s1", "h2", "r", ""}, "compaction request does not match the active workflow step"},
      {{"w2", "s1", "h1", "r", ""}, "compaction request does not match the active workflow step"},
      {{"w1", "s2", "h1", "r", ""}, "compaction request does not match the active workflow step"},
      {{"w1", "s1", "h1", " \t", ""}, "compaction request id is required"},
  };
  for (const auto& c : cases) {
    auto dispatched = agent_->DispatchCompactionRequest(c.request);
    ASSERT_FALSE(dispatched) << c.error;
    EXPECT_EQ(dispatched.error().message(), c.error);
  }
  // No active item, or one without a configuration.
  agent_->setActiveOutputItem(std::nullopt);
  auto none = agent_->DispatchCompactionRequest(Request());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "compaction is not configured for the active output item");
  agent_->setActiveOutputItem(Item("item-b", nullptr));
  auto unconfigured = agent_->DispatchCompactionRequest(Request());
  ASSERT_FALSE(unconfigured);
  EXPECT_EQ(unconfigured.error().message(),
            "compaction is not configured for the active output item");
  EXPECT_EQ(CompactionCount(), 0u);
  EXPECT_TRUE(llm_->script.calls().empty());
}

TEST_F(CompactionTest, AvailabilityFollowsTheActiveItemAndTheStep) {
  using Reason = entities::CompactionUnavailableReason;
  auto expect = [&](bool configured, bool can, Reason reason, const char* what) {
    auto availability = agent_->compactionAvailability();
    ASSERT_TRUE(availability) << what;
    EXPECT_EQ(availability->Configured, configured) << what;
    EXPECT_EQ(availability->CanCompact, can) << what;
    EXPECT_EQ(availability->UnavailableReason, reason) << what;
  };
  expect(false, false, Reason::kNotConfigured, "no active item");
  entities::OutputItem without_model = item_;
  without_model.SetModel(entities::LLMModel());
  agent_->setActiveOutputItem(without_model);
  expect(false, false, Reason::kNotConfigured, "no model");
  agent_->setActiveOutputItem(Item("item-b", nullptr));
  expect(false, false, Reason::kNotConfigured, "no configuration");

  agent_->setActiveOutputItem(item_);
  agent_->AddToHistories(StepStartItem("start", At(0), "s1"));
  AddAnsweredQuestion("q1", At(10));
  agent_->AppendSessionStepMessages({Message("user", 5, "first question")});
  expect(true, false, Reason::kInsufficientCompletedTurns, "one answered question");
  AddAnsweredQuestion("q2", At(20));
  expect(true, true, Reason::kUnspecified, "two answered questions");

  // A new step starts a window of its own.
  agent_->SetCurrentStepID("s2");
  agent_->AddToHistories(StepStartItem("start2", At(30), "s2"));
  expect(true, false, Reason::kInsufficientCompletedTurns, "a new step");
}

TEST_F(CompactionTest, AReplyNearTheContextLimitStartsAThresholdCompaction) {
  // gpt-x has 100,000 tokens; the item keeps 20,000 free.
  EXPECT_EQ(agent_->contextLimitForModel(nullptr), 0);
  EXPECT_EQ(agent_->contextLimitForModel(OpenAIModel("gpt-x").get()), 100'000);
  EXPECT_EQ(agent_->contextLimitForModel(AnthropicModel("claude-y").get()), 200'000);
  auto own = OpenAIModel("elsewhere");
  own->Model = std::make_shared<entities::Model>();
  own->Model->ContextLimit = 5'000;
  EXPECT_EQ(agent_->contextLimitForModel(own.get()), 5'000);
  EXPECT_EQ(agent_->contextLimitForModel(OpenAIModel("elsewhere").get()), 0);

  TwoTurns();
  llm_->script.AddTextReply("the summary");
  auto answered = [&](std::optional<std::pair<std::int64_t, std::int64_t>> tokens,
                      entities::Ref<entities::LLMModel> model) {
    entities::LLMConversation conversation;
    conversation.Model = std::move(model);
    if (tokens) {
      conversation.Cost = std::make_shared<entities::LLMCost>();
      conversation.Cost->InputTokens = tokens->first;
      conversation.Cost->OutputTokens = tokens->second;
    }
    return conversation;
  };
  entities::OutputItem manual_only = item_;
  manual_only.CompactionConfig =
      std::make_shared<entities::CompactionConfig>(*item_.CompactionConfig);
  manual_only.CompactionConfig->AutoCompactionEnabled = false;
  entities::OutputItem big_reserve = item_;
  big_reserve.CompactionConfig =
      std::make_shared<entities::CompactionConfig>(*item_.CompactionConfig);
  big_reserve.CompactionConfig->ReserveTokenCount = 100'000;
  const struct {
    const char* what;
    const entities::OutputItem* item;
    entities::LLMConversation conversation;
    std::size_t compactions;
  } cases[] = {
      {"80,000 used leaves the reserve", &item_, answered({{70'000, 10'000}}, OpenAIModel("gpt-x")),
       0},
      {"without automatic compaction", &manual_only,
       answered({{90'000, 6'000}}, OpenAIModel("gpt-x")), 0},
      {"no cost record", &item_, answered(std::nullopt, OpenAIModel("gpt-x")), 0},
      {"no known limit", &item_, answered({{90'000, 6'000}}, OpenAIModel("elsewhere")), 0},
      {"a reserve as large as the limit", &big_reserve,
       answered({{90'000, 6'000}}, OpenAIModel("gpt-x")), 0},
      {"negative counts", &item_, answered({{-5, 0}}, OpenAIModel("gpt-x")), 0},
      {"75,000 + 6,000 used", &item_, answered({{75'000, 6'000}}, OpenAIModel("gpt-x")), 1},
      // Then only one answered question is left in the window: silently nothing.
      {"nothing left to compact", &item_, answered({{90'000, 6'000}}, OpenAIModel("gpt-x")), 1},
  };
  for (const auto& c : cases) {
    auto result = agent_->maybeAutoCompact(base::Context(), *c.item, c.conversation);
    EXPECT_TRUE(result) << c.what << ": " << result.error().message();
    EXPECT_EQ(CompactionCount(), c.compactions) << c.what;
  }
  auto last = LastCompaction();
  ASSERT_TRUE(last && last->CompletedIntent);
  EXPECT_EQ(last->CompletedIntent->Reason, entities::CompactionReason::kThreshold);
  EXPECT_EQ(last->CompletedIntent->Status, entities::CompactionStatus::kCompleted);
  EXPECT_EQ(last->StartIntent->RequestID, "");
}

// --- Turns of an output item ---

entities::Ref<entities::LLMConversation> Turn() {
  auto conversation = std::make_shared<entities::LLMConversation>();
  conversation->ID = "turn-1";
  conversation->Type = "RESULT_GENERATION";
  conversation->Prompt = std::make_shared<entities::LLMPrompt>();
  conversation->Prompt->Prompt = "go on";
  conversation->Prompt->FormatType = "MARKDOWN";
  conversation->Model = OpenAIModel("gpt-x");
  return conversation;
}

TEST_F(CompactionTest, AnOverflowingTurnIsCompactedAndSentAgain) {
  TwoTurns();
  agent_->setActiveOutputItem(item_);
  testkit::ScriptedLLMManager::Reply overflow;
  overflow.error = providers::ContextWindowExceeded("prompt too long");
  llm_->script.AddReply(overflow);
  llm_->script.AddTextReply("the summary");
  llm_->script.AddTextReply("the answer");
  auto workflow = *agent_->GetCurrentWorkflow();
  TurnResult result = agent_->sendOutputPromptWithCompaction(
      base::Context(), workflow, workflow.Steps[0], "h1", &item_, Turn());
  ASSERT_TRUE(result.status) << result.status.error().message();
  ASSERT_TRUE(result.conversation && result.conversation->Response);
  EXPECT_EQ(result.conversation->Response->Response, "the answer");
  auto last = LastCompaction();
  ASSERT_TRUE(last && last->CompletedIntent);
  EXPECT_EQ(last->CompletedIntent->Reason, entities::CompactionReason::kOverflow);
  EXPECT_EQ(last->CompletedIntent->Status, entities::CompactionStatus::kCompleted);
  // The second send went out over the compacted step messages.
  auto calls = llm_->script.calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[1].kind, testkit::ScriptedLLMManager::CallKind::kSendPromptWithMessages);
  ASSERT_FALSE(calls[2].messages.empty());
  EXPECT_EQ(calls[2].messages[0].Content, "[Compaction summary]\nthe summary");
}

TEST_F(CompactionTest, AnOverflowWithoutAutomaticCompactionIsReturned) {
  TwoTurns();
  entities::OutputItem manual_only = item_;
  manual_only.CompactionConfig =
      std::make_shared<entities::CompactionConfig>(*item_.CompactionConfig);
  manual_only.CompactionConfig->AutoCompactionEnabled = false;
  testkit::ScriptedLLMManager::Reply overflow;
  overflow.error = providers::ContextWindowExceeded("prompt too long");
  llm_->script.AddReply(overflow);
  auto workflow = *agent_->GetCurrentWorkflow();
  TurnResult result = agent_->sendOutputPromptWithCompaction(
      base::Context(), workflow, workflow.Steps[0], "h1", &manual_only, Turn());
  ASSERT_FALSE(result.status);
  EXPECT_EQ(result.status.error().message(), "context window exceeded: prompt too long");
  EXPECT_EQ(llm_->script.calls().size(), 1u);  // no retry, no compaction
  EXPECT_EQ(CompactionCount(), 0u);
}

TEST_F(CompactionTest, AManualRequestDuringATurnFailsInItsTask) {
  TwoTurns();
  agent_->setActiveOutputItem(item_);
  testkit::ScriptedLLMManager::Reply blocked;
  blocked.block_until_cancelled = true;
  llm_->script.AddReply(blocked);
  auto [turn_ctx, cancel] = base::Context().WithCancel();
  auto workflow = *agent_->GetCurrentWorkflow();
  std::thread turn([&, turn_ctx = turn_ctx] {
    (void)agent_->sendOutputPromptWithCompaction(turn_ctx, workflow, workflow.Steps[0], "h1",
                                                 &item_, Turn());
  });
  auto until = std::chrono::steady_clock::now() + kWait;
  while (!agent_->llmOperationActive() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_TRUE(agent_->llmOperationActive());
  EXPECT_EQ(agent_->compactionAvailability()->UnavailableReason,
            entities::CompactionUnavailableReason::kLLMActive);
  ASSERT_TRUE(agent_->DispatchCompactionRequest(Request()));  // accepted
  EXPECT_TRUE(
      WaitForLine("Compaction request failed: cannot compact while an LLM conversation is active"));
  cancel();
  turn.join();
  EXPECT_EQ(CompactionCount(), 0u);
}

// --- Model overrides ---

entities::SessionModelOverrideIntent Switch(std::string item_id,
                                            entities::Ref<entities::LLMModel> model,
                                            std::string workflow_id = "w1") {
  return {std::move(workflow_id), "h1", "cmd-1", std::move(item_id), std::move(model)};
}

TEST_F(CompactionTest, ModelSwitchesAreCheckedAgainstTheRunningWorkflow) {
  const struct {
    entities::SessionModelOverrideIntent request;
    std::string error;
  } cases[] = {
      {Switch("item-a", nullptr, "w2"), "the model switch does not match the running workflow"},
      {Switch("item-z", nullptr), "the output item is not part of the running workflow"},
      {Switch("", nullptr), "the output item is not part of the running workflow"},
      {Switch("item-a", OpenAIModel(" \t")), "a model is required"},
      {Switch("item-a", std::make_shared<entities::LLMModel>()), "a model is required"},
      {Switch("item-a", OpenAIModel("gpt-unknown")),
       "gpt-unknown is not available on this workstation"},
  };
  for (const auto& c : cases) {
    auto applied = agent_->setSessionModelOverride(c.request, agent_->GetCurrentWorkflow());
    ASSERT_FALSE(applied) << c.error;
    EXPECT_EQ(applied.error().message(), c.error);
  }
  auto no_workflow = agent_->setSessionModelOverride(Switch("item-a", nullptr), std::nullopt);
  ASSERT_FALSE(no_workflow);
  EXPECT_EQ(no_workflow.error().message(), "the model switch does not match the running workflow");
  EXPECT_TRUE(agent_->sessionModelOverridesSnapshot().empty());
}

TEST_F(CompactionTest, ModelSwitchesApplyPerItemAndAreListedInOrder) {
  auto workflow = agent_->GetCurrentWorkflow();
  // An item of another step is accepted; so is removing an override that does not exist.
  ASSERT_TRUE(
      agent_->setSessionModelOverride(Switch("item-c", AnthropicModel("claude-y")), workflow));
  ASSERT_TRUE(agent_->setSessionModelOverride(Switch("item-b", nullptr), workflow));
  ASSERT_TRUE(agent_->setSessionModelOverride(Switch("item-b", OpenAIModel("gpt-x")), workflow));
  // Through the dispatch: applied for this session, ignored for another or without a command.
  agent_->DispatchSessionModelOverride(Switch("item-a", AnthropicModel("claude-y")));
  auto other = Switch("item-a", OpenAIModel("gpt-x"));
  other.HistoryID = "h2";
  agent_->DispatchSessionModelOverride(other);
  auto no_command = Switch("item-a", OpenAIModel("gpt-x"));
  no_command.CommandID.clear();
  agent_->DispatchSessionModelOverride(no_command);

  auto snapshot = agent_->sessionModelOverridesSnapshot();
  ASSERT_EQ(snapshot.size(), 3u);
  EXPECT_EQ(snapshot[0].OutputItemID, "item-a");
  EXPECT_EQ(snapshot[1].OutputItemID, "item-b");
  EXPECT_EQ(snapshot[2].OutputItemID, "item-c");
  ASSERT_TRUE(snapshot[0].Model && snapshot[0].Model->Model);
  EXPECT_EQ(snapshot[0].Model->Model->RawModelName, "claude-y");

  // The override's provider replaces the item's: exactly one record remains.
  entities::OutputItem switched = agent_->withSessionModel(item_);
  EXPECT_EQ(switched.OpenAIMetadata, nullptr);
  ASSERT_TRUE(switched.AnthropicMetadata);
  EXPECT_EQ(switched.AnthropicMetadata->RawModelName, "claude-y");
  EXPECT_EQ(switched.CompactionConfig, item_.CompactionConfig);
  EXPECT_EQ(
      agent_->withSessionModel(Item("item-x", OpenAIModel("gpt-x"))).OpenAIMetadata->RawModelName,
      "gpt-x");
  // The active item is read with its override.
  agent_->setActiveOutputItem(item_);
  auto active = agent_->activeCompactionOutputItem();
  ASSERT_TRUE(active && active->AnthropicMetadata);
  EXPECT_EQ(active->OpenAIMetadata, nullptr);

  // Without a model the item goes back to its own.
  ASSERT_TRUE(agent_->setSessionModelOverride(Switch("item-a", nullptr), workflow));
  EXPECT_EQ(agent_->withSessionModel(item_).OpenAIMetadata, item_.OpenAIMetadata);
  EXPECT_EQ(agent_->sessionModelOverridesSnapshot().size(), 2u);
  agent_->clearSessionModelOverrides();
  EXPECT_TRUE(agent_->sessionModelOverridesSnapshot().empty());
}

}  // namespace
}  // namespace agents
