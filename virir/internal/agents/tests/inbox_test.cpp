// The session's inbox and tool runs: the queue's rules, the turns and steering texts made of
// what is taken, the registry of tool runs and the history items they flag.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "virir/internal/agents/handlers/handler.h"
#include "virir/internal/agents/tests/agent_test_support.h"
#include "virir/internal/agents/tool_runs.h"
#include "virir/internal/agents/user_inbox.h"
#include "virir/internal/agents/virir.h"

namespace agents {
namespace {

using namespace test_support;
using Delivery = entities::WorkflowUserMessageDelivery;
using Source = entities::UserInputSource;
using Intent = entities::WorkflowUserMessageIntent;

entities::Ref<entities::SessionPeer> Peer(std::string history_id, std::string name = "") {
  auto peer = std::make_shared<entities::SessionPeer>();
  peer->HistoryID = std::move(history_id);
  peer->Kind = entities::SessionPeerKind::kWorkflow;
  peer->Name = std::move(name);
  return peer;
}

Intent Message(std::string id, std::string text, Delivery delivery = Delivery::kFollowUp,
               entities::Ref<entities::SessionPeer> origin = nullptr,
               Source source = Source::kKeyboard) {
  Intent intent;
  intent.WorkflowID = "wf";
  intent.HistoryId = "h1";
  intent.CommandID = std::move(id);
  intent.Text = std::move(text);
  intent.Delivery = delivery;
  intent.Origin = std::move(origin);
  intent.Source = source;
  return intent;
}

entities::Ref<entities::MultimodalContent> OneImage() {
  auto content = std::make_shared<entities::MultimodalContent>();
  auto part = std::make_shared<entities::ContentPart>();
  part->Attachment = std::make_shared<entities::AttachmentPart>();
  part->Attachment->Kind = entities::ContentKind::kImage;
  part->Attachment->MediaID = "m1";
  content->Parts.push_back(part);
  auto text = std::make_shared<entities::ContentPart>();
  text->Text = "caption";
  content->Parts.push_back(text);
  return content;
}

std::vector<std::string> Ids(const std::vector<Intent>& intents) {
  std::vector<std::string> ids;
  for (const auto& intent : intents) ids.push_back(intent.CommandID);
  return ids;
}

// --- The queue ---

TEST(UserInboxTest, TakeRulesKeepOrderAndNeverMixOrigins) {
  struct Case {
    std::string name;
    std::vector<Intent> queue;
    bool steer_only;
    std::vector<std::string> taken;
    std::vector<std::string> left;
  };
  auto x = Peer("hx");
  const std::vector<Case> cases = {
      {"empty", {}, false, {}, {}},
      {"steer only takes the steering messages, of any origin",
       {Message("A", "a"), Message("X", "x", Delivery::kSteer, x),
        Message("B", "b", Delivery::kSteer)},
       true,
       {"X", "B"},
       {"A"}},
      // A user follow-up A, a message of session X and a user steer B: the model call gets B, a
      // waiting step then gets A, and X stays for the next wait.
      {"answer after steering",
       {Message("A", "a"), Message("X", "x", Delivery::kFollowUp, x)},
       false,
       {"A"},
       {"X"}},
      {"the user's own messages, steer and follow-up alike",
       {Message("A", "a"), Message("X", "x", Delivery::kFollowUp, x),
        Message("B", "b", Delivery::kSteer), Message("C", "c")},
       false,
       {"A", "B", "C"},
       {"X"}},
      {"one other session's messages",
       {Message("X1", "x", Delivery::kFollowUp, x), Message("A", "a"),
        Message("Y", "y", Delivery::kFollowUp, Peer("hy")),
        Message("X2", "x2", Delivery::kSteer, Peer("hx", "renamed"))},
       false,
       {"X1", "X2"},
       {"A", "Y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserInbox inbox;
    for (const auto& intent : c.queue) ASSERT_TRUE(inbox.Enqueue(intent, entities::Time::Now()));
    EXPECT_EQ(Ids(inbox.Take(c.steer_only)), c.taken);
    std::vector<std::string> left;
    for (const auto& view : inbox.Snapshot()) left.push_back(view.CommandID);
    EXPECT_EQ(left, c.left);
  }
}

TEST(UserInboxTest, RefusesDuplicatesAndEverythingAfterClose) {
  UserInbox inbox;
  ASSERT_TRUE(inbox.Enqueue(Message("A", "first"), entities::Time::Now()));
  auto again = inbox.Enqueue(Message("A", "second"), entities::Time::Now());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "the message is already queued");
  ASSERT_EQ(inbox.Snapshot().size(), 1u);
  EXPECT_EQ(inbox.Snapshot()[0].Text, "first");  // the queued one stays

  EXPECT_TRUE(inbox.Cancel("A"));
  EXPECT_FALSE(inbox.Cancel("A"));
  ASSERT_TRUE(inbox.Enqueue(Message("A", "third"), entities::Time::Now()));  // free again

  auto removed = inbox.Close();
  ASSERT_EQ(removed.size(), 1u);
  EXPECT_EQ(removed[0].intent.CommandID, "A");
  EXPECT_TRUE(inbox.Empty());
  auto late = inbox.Enqueue(Message("B", "late"), entities::Time::Now());
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "The workflow session ended before this message was delivered");
  EXPECT_TRUE(inbox.Close().empty());
}

TEST(UserInboxTest, BoundedByCountAndBytes) {
  UserInbox inbox;
  for (std::size_t i = 0; i < kMaxQueuedUserMessages; ++i) {
    ASSERT_TRUE(inbox.Enqueue(Message(std::to_string(i), "m"), entities::Time::Now()));
  }
  auto full = inbox.Enqueue(Message("over", "m"), entities::Time::Now());
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message(), "the message queue is full");
  inbox.Take(false);  // the user's own messages all go together
  EXPECT_TRUE(inbox.Empty());

  // One message over the byte bound fits an empty queue; one more byte then does not.
  ASSERT_TRUE(inbox.Enqueue(Message("big", std::string(kMaxQueuedUserMessageBytes, 'b')),
                            entities::Time::Now()));
  EXPECT_FALSE(inbox.Enqueue(Message("one", "x"), entities::Time::Now()));
  EXPECT_TRUE(inbox.Cancel("big"));
  EXPECT_TRUE(inbox.Enqueue(Message("one", "x"), entities::Time::Now()));
}

TEST(UserInboxTest, SnapshotCountsAttachmentsAndKeepsTextAsSent) {
  UserInbox inbox;
  Intent image = Message("I", "  ", Delivery::kSteer, Peer("hx"), Source::kVoiceTranscript);
  image.MultimodalContent = OneImage();
  const entities::Time at = entities::Time::Now();
  ASSERT_TRUE(inbox.Enqueue(image, at));
  auto snapshot = inbox.Snapshot();
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].CommandID, "I");
  EXPECT_EQ(snapshot[0].Text, "  ");
  EXPECT_EQ(snapshot[0].AttachmentCount, 1u);
  EXPECT_EQ(snapshot[0].Source, Source::kVoiceTranscript);
  EXPECT_EQ(snapshot[0].Delivery, Delivery::kSteer);
  EXPECT_EQ(snapshot[0].QueuedAt, at);
  ASSERT_NE(snapshot[0].Origin, nullptr);
  EXPECT_EQ(snapshot[0].Origin->HistoryID, "hx");
}

// --- Turns and steering texts ---

TEST(CombinedUserMessageTest, JoinsTextsCopiesContentAndPicksTheSource) {
  struct Case {
    std::string name;
    std::vector<Intent> messages;
    std::string text;
    Source source;
  };
  const std::vector<Case> cases = {
      {"two follow-ups joined",
       {Message("A", " first \n"), Message("B", "second")},
       "first\n\nsecond",
       Source::kKeyboard},
      {"empty texts left out", {Message("A", "  "), Message("B", "b")}, "b", Source::kKeyboard},
      {"voice and typed",
       {Message("A", "a", Delivery::kFollowUp, nullptr, Source::kVoiceTranscript),
        Message("B", "b")},
       "a\n\nb",
       Source::kKeyboard},
      {"two voice transcripts",
       {Message("A", "a", Delivery::kFollowUp, nullptr, Source::kVoiceTranscript),
        Message("B", "b", Delivery::kSteer, nullptr, Source::kVoiceTranscript)},
       "a\n\nb",
       Source::kVoiceTranscript},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    handlers::IncomingMessage combined = combinedUserMessage(c.messages);
    EXPECT_EQ(combined.Text, c.text);
    EXPECT_EQ(combined.UserInputSource, c.source);
    EXPECT_EQ(combined.UserFeedbackType, entities::UserFeedbackType::kUserInput);
    EXPECT_FALSE(combined.IsInternal);
    EXPECT_TRUE(combined.ToolItemIDs.empty());
    EXPECT_EQ(combined.MultimodalContent, nullptr);
    EXPECT_EQ(combined.Origin, nullptr);
  }

  Intent with_image = Message("A", "", Delivery::kSteer, Peer("hx"));
  with_image.MultimodalContent = OneImage();
  handlers::IncomingMessage combined =
      combinedUserMessage({Message("B", "b", Delivery::kSteer, Peer("hx")), with_image});
  ASSERT_NE(combined.MultimodalContent, nullptr);
  ASSERT_EQ(combined.MultimodalContent->Parts.size(), 2u);
  // Copies: the queued message's parts are not shared with the turn.
  EXPECT_NE(combined.MultimodalContent->Parts[0], with_image.MultimodalContent->Parts[0]);
  EXPECT_EQ(combined.MultimodalContent->Parts[0]->Attachment->MediaID, "m1");
  ASSERT_NE(combined.Origin, nullptr);
  EXPECT_EQ(combined.Origin->HistoryID, "hx");
}

TEST(SteerPromptTextTest, OneUserBlockThenSessionBlocks) {
  auto x = Peer("hx", "Research");
  const std::string x_text = handlers::SessionMessageModelText(x.get(), "from x");
  EXPECT_EQ(steerPromptText({Message("A", " a "), Message("X", "from x\n", Delivery::kSteer, x),
                             Message("B", ""), Message("C", "c")}),
            "## User Message\na\n\nc\n\n## Session Message\n" + x_text);
  // A session block even for an empty text; no user block without user text.
  EXPECT_EQ(steerPromptText({Message("B", " "), Message("X", "", Delivery::kSteer, x)}),
            "## Session Message\n" + handlers::SessionMessageModelText(x.get(), ""));
  EXPECT_EQ(steerPromptText({Message("B", " ")}), "");
}

// --- Tool runs ---

std::shared_ptr<entities::ToolRun> NewRun(std::string item_id) {
  return std::make_shared<entities::ToolRun>(std::move(item_id), "wf", "s", "h1", "shell", false,
                                             nullptr, entities::Signal(), entities::Signal());
}

TEST(ToolRunsTest, ReplacedRunsStayAndBackgroundIdsAreSorted) {
  ToolRuns runs;
  auto first = NewRun("item-1");
  auto second = NewRun("item-1");
  runs.Add(first);
  runs.Add(second);
  runs.Remove(*first);  // a newer run took the id: it stays
  EXPECT_EQ(runs.Find("item-1"), second);
  runs.Remove(*second);
  EXPECT_EQ(runs.Find("item-1"), nullptr);

  for (std::string id : {"zeta", "Alpha", "beta", "idle"}) {
    auto run = NewRun(id);
    runs.Add(run);
    if (id != "idle") runs.MarkBackground(*run);
  }
  EXPECT_EQ(runs.BackgroundItemIDs(), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
}

TEST(ToolRunsTest, CompletionsAreTakenTogetherAsOneBlock) {
  ToolRuns runs;
  EXPECT_FALSE(runs.HasCompletions());
  runs.AddCompletion({"a", "Job a finished."});
  runs.AddCompletion({"b", "Job b failed."});
  EXPECT_TRUE(runs.HasCompletions());
  auto taken = runs.TakeCompletions();
  EXPECT_FALSE(runs.HasCompletions());
  EXPECT_EQ(backgroundCompletionText(taken),
            "## Background Job Finished\nJob a finished.\n\nJob b failed.");
}

// --- The agent ---

class InboxSessionTest : public ::testing::Test {
 protected:
  InboxSessionTest() {
    auto manager = NewLocalManager("token", "u1");
    EXPECT_TRUE(manager) << manager.error().message();
    manager_ = std::move(*manager);
    agent_ = New(*manager_, BareAgentUser(), {}, "ws-1", repositories::Session(),
                 QuietOptions(base::Context(std::make_shared<base::ScaledClock>(1))));
  }

  void StartWorkflow() {
    entities::Workflow workflow;
    workflow.ID = "wf";
    workflow.Title = "Flow";
    entities::WorkflowStep step;
    step.ID = "s";
    workflow.Steps.push_back(step);
    agent_->SetCurrentWorkflow(workflow);
    agent_->SetCurrentStepID("s");
    agent_->SetStatus(handlers::VirirWorkflowStatus::InProgress);
  }

  std::vector<std::string> Queued() {
    std::vector<std::string> ids;
    for (const auto& view : agent_->queuedUserMessagesSnapshot()) ids.push_back(view.CommandID);
    return ids;
  }

  entities::SessionHistoryItem ToolCall(std::string id) {
    entities::SessionHistoryItem item;
    item.ID = std::move(id);
    item.Type = std::string(entities::kItemToolCall);
    entities::SessionHistoryItemToolCall call;
    call.StartIntent = std::make_shared<entities::StepToolStartIntent>();
    call.StartIntent->WorkflowID = "wf";
    call.StartIntent->StepID = "s";
    call.StartIntent->ToolName = "shell";
    call.HistoryId = "h1";
    item.Details = call;
    return item;
  }

  // The tool call `id`, also inside activity groups.
  std::optional<entities::SessionHistoryItemToolCall> FindToolCall(const std::string& id) {
    auto items = agent_->GetHistories();
    return transcript::FindToolCallItem(items, id) != nullptr
               ? std::optional(*transcript::FindToolCallItem(items, id))
               : std::nullopt;
  }

  std::unique_ptr<networking::Manager> manager_;
  std::unique_ptr<Virir> agent_;
};

TEST_F(InboxSessionTest, QueuesChecksAndDefaultsThenHandsOver) {
  // Before the workflow runs, nothing is kept.
  agent_->DispatchWorkflowUserMessage(Message("early", "hi"));
  EXPECT_TRUE(Queued().empty());
  StartWorkflow();

  auto steer = Message("S", "steer me", Delivery::kUnspecified);
  agent_->DispatchWorkflowUserMessage(steer);
  auto wrong_workflow = Message("W", "hi");
  wrong_workflow.WorkflowID = "other";
  agent_->DispatchWorkflowUserMessage(wrong_workflow);
  agent_->DispatchWorkflowUserMessage(Message("E", " \n "));
  auto other_history = Message("O", "hi");
  other_history.HistoryId = "h2";
  agent_->DispatchWorkflowUserMessage(other_history);
  agent_->DispatchWorkflowUserMessage(Message("", "no id"));
  EXPECT_EQ(Queued(), std::vector<std::string>{"S"});
  EXPECT_EQ(agent_->queuedUserMessagesSnapshot()[0].Delivery, Delivery::kSteer);

  // Session messages: follow-up unless they ask to steer; never from this session itself.
  pubsub::v1::SessionMessageIntent from_x;
  from_x.set_command_id("X");
  from_x.set_target_history_id("h1");
  from_x.set_text("hello from x");
  from_x.mutable_origin()->set_history_id("hx");
  from_x.mutable_origin()->set_name("Research");
  agent_->DispatchSessionMessage(from_x);
  pubsub::v1::SessionMessageIntent self = from_x;
  self.set_command_id("self");
  self.mutable_origin()->set_history_id("h1");
  agent_->DispatchSessionMessage(self);
  pubsub::v1::SessionMessageIntent anonymous = from_x;
  anonymous.set_command_id("anon");
  anonymous.clear_origin();
  agent_->DispatchSessionMessage(anonymous);
  auto queue = agent_->queuedUserMessagesSnapshot();
  ASSERT_EQ(Queued(), (std::vector<std::string>{"S", "X", "anon"}));
  EXPECT_EQ(queue[1].Delivery, Delivery::kFollowUp);
  ASSERT_NE(queue[1].Origin, nullptr);
  EXPECT_EQ(queue[1].Origin->Name, "Research");
  // A session message without a sender is still never the user's own.
  ASSERT_NE(queue[2].Origin, nullptr);

  // The history update lists the queue.
  auto update = agent_->Transcript().historyUpdateIntent("wf", "h1", {}, {}, 1);
  ASSERT_EQ(update.QueuedUserMessages.size(), 3u);
  EXPECT_EQ(update.QueuedUserMessages[0].Text, "steer me");

  // Steering: the next model call gets S as a user block, recorded as a "user_message" item.
  entities::LLMPrompt prompt;
  prompt.Prompt = "Do the step.";
  entities::Workflow workflow = *agent_->GetCurrentWorkflow();
  ASSERT_TRUE(agent_->deliverSteerMessages(base::Context(), workflow, "h1", prompt));
  EXPECT_EQ(prompt.Prompt, "Do the step.\n\n## User Message\nsteer me");
  EXPECT_EQ(prompt.MultimodalContent, nullptr);
  auto items = agent_->GetHistories();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Type, "user_message");
  const auto& recorded = std::get<entities::SessionHistoryItemUserMessage>(items[0].Details);
  EXPECT_EQ(recorded.MessageIntent->CommandID, "S");
  EXPECT_EQ(recorded.HistoryId, "h1");
  // Nothing left to steer with: the prompt stays as it is.
  ASSERT_TRUE(agent_->deliverSteerMessages(base::Context(), workflow, "h1", prompt));
  EXPECT_EQ(prompt.Prompt, "Do the step.\n\n## User Message\nsteer me");

  // A waiting step gets X, then the anonymous session's message; each wake leaves one event.
  EXPECT_TRUE(agent_->UserMessageArrived()->Take());
  EXPECT_FALSE(agent_->UserMessageArrived()->Take());
  auto answer = agent_->TakeQueuedUserMessage();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->Text, "hello from x");
  ASSERT_NE(answer->Origin, nullptr);
  EXPECT_EQ(answer->Origin->HistoryID, "hx");
  EXPECT_TRUE(agent_->hasQueuedUserMessages());
  ASSERT_TRUE(agent_->TakeQueuedUserMessage());
  EXPECT_FALSE(agent_->TakeQueuedUserMessage());
  EXPECT_FALSE(agent_->hasQueuedUserMessages());

  // Cancelling before the take removes; after the session ends nothing is queued.
  agent_->DispatchWorkflowUserMessage(Message("C", "cancel me"));
  agent_->DispatchWorkflowUserMessage(Message("D", "left behind"));
  agent_->DispatchWorkflowUserMessageCancel({"wf", "h1", "cancel-1", "C"});
  EXPECT_EQ(Queued(), std::vector<std::string>{"D"});
  agent_->RejectQueuedUserMessages();
  EXPECT_TRUE(Queued().empty());
  agent_->DispatchWorkflowUserMessage(Message("F", "too late"));
  EXPECT_TRUE(Queued().empty());
}

TEST_F(InboxSessionTest, SteeringAddsTheContentToACopyOfThePromptsContent) {
  StartWorkflow();
  auto with_part = Message("P", "look", Delivery::kSteer);
  with_part.MultimodalContent = std::make_shared<entities::MultimodalContent>();
  auto part = std::make_shared<entities::ContentPart>();
  part->Text = "the part";
  with_part.MultimodalContent->Parts.push_back(part);
  agent_->DispatchWorkflowUserMessage(with_part);
  ASSERT_EQ(Queued(), std::vector<std::string>{"P"});

  auto kept = std::make_shared<entities::MultimodalContent>();
  auto earlier = std::make_shared<entities::ContentPart>();
  earlier->Text = "earlier";
  kept->Parts.push_back(earlier);
  entities::LLMPrompt prompt;
  prompt.Prompt = "p";
  prompt.MultimodalContent = kept;
  ASSERT_TRUE(
      agent_->deliverSteerMessages(base::Context(), *agent_->GetCurrentWorkflow(), "h1", prompt));
  EXPECT_EQ(prompt.Prompt, "p\n\n## User Message\nlook");
  ASSERT_NE(prompt.MultimodalContent, kept);
  ASSERT_EQ(prompt.MultimodalContent->Parts.size(), 2u);
  EXPECT_EQ(prompt.MultimodalContent->Parts[1]->Text, "the part");
  EXPECT_EQ(kept->Parts.size(), 1u);  // the old content is shared with the recorded prompt
}

TEST_F(InboxSessionTest, ToolControlFlagsItemsOnceAndSignalsTheRun) {
  StartWorkflow();
  agent_->AddToHistories(ToolCall("top"));
  // Two activities in a row fold into an activity group.
  entities::SessionHistoryItem note;
  note.ID = "note";
  note.Type = std::string(entities::kItemStepStart);
  note.Details = entities::SessionHistoryItemStepStart{"s", "wf", "h1"};
  agent_->AddToHistories(note);
  agent_->AddToHistories(ToolCall("g1"));
  agent_->AddToHistories(ToolCall("grouped"));
  ASSERT_EQ(agent_->GetHistories().back().Type, "activity_group");

  auto top = agent_->BeginToolRun("wf", "s", "h1", "top", "shell");
  auto grouped = agent_->BeginToolRun("wf", "s", "h1", "grouped", "shell");
  const auto shared_start = FindToolCall("grouped")->StartIntent;

  agent_->DispatchToolControl(
      {"wf", "s", "h1", "grouped", "c1", entities::ToolControlAction::kCancel});
  EXPECT_TRUE(grouped->Interrupted().Fired());
  EXPECT_FALSE(grouped->Killed().Fired());
  EXPECT_TRUE(FindToolCall("grouped")->CancelRequested);
  EXPECT_FALSE(FindToolCall("g1")->CancelRequested);
  // A second cancel is accepted again; the signal fires once and the flag stays.
  agent_->DispatchToolControl(
      {"wf", "s", "h1", "grouped", "c2", entities::ToolControlAction::kCancel});
  EXPECT_TRUE(FindToolCall("grouped")->CancelRequested);

  agent_->DispatchToolControl(
      {"wf", "s", "h1", "top", "c3", entities::ToolControlAction::kForceStop});
  EXPECT_TRUE(top->Killed().Fired());
  EXPECT_TRUE(FindToolCall("top")->CancelRequested);
  // An unknown action does nothing.
  auto other = agent_->BeginToolRun("wf", "s", "h1", "g1", "shell");
  agent_->DispatchToolControl(
      {"wf", "s", "h1", "g1", "c4", static_cast<entities::ToolControlAction>(7)});
  EXPECT_FALSE(other->Interrupted().Fired());
  EXPECT_FALSE(other->Killed().Fired());
  EXPECT_FALSE(FindToolCall("g1")->CancelRequested);

  // To the background and back: the item shows the flag (a new start intent, the old one
  // untouched), the id is listed until the run finishes, and its note waits for the model.
  agent_->MarkToolRunBackground(*grouped);
  EXPECT_TRUE(FindToolCall("grouped")->StartIntent->Background);
  EXPECT_FALSE(shared_start->Background);
  agent_->MarkToolRunBackground(*top);
  EXPECT_EQ(agent_->backgroundToolItemIDsSnapshot(), (std::vector<std::string>{"grouped", "top"}));
  EXPECT_EQ(agent_->Transcript().historyUpdateIntent("wf", "h1", {}, {}, 1).BackgroundToolItemIDs,
            (std::vector<std::string>{"grouped", "top"}));

  entities::StepToolOutputIntent output;
  output.RawToolOutput = "done";
  agent_->FinishBackgroundToolRun(*grouped, output, "grouped finished");
  agent_->FinishBackgroundToolRun(*top, output, "top finished");
  EXPECT_TRUE(agent_->backgroundToolItemIDsSnapshot().empty());
  EXPECT_EQ(FindToolCall("grouped")->OutputIntent->RawToolOutput, "done");
  EXPECT_TRUE(agent_->BackgroundCompletionArrived()->Take());
  EXPECT_TRUE(agent_->hasBackgroundCompletions());
  entities::LLMPrompt prompt;
  prompt.Prompt = "Go on.";
  agent_->deliverBackgroundCompletions(prompt);
  EXPECT_EQ(prompt.Prompt,
            "Go on.\n\n## Background Job Finished\ngrouped finished\n\ntop finished");
  EXPECT_FALSE(agent_->hasBackgroundCompletions());
  agent_->deliverBackgroundCompletions(prompt);
  EXPECT_EQ(prompt.Prompt,
            "Go on.\n\n## Background Job Finished\ngrouped finished\n\ntop finished");

  // A run that ended is no longer signalled.
  agent_->EndToolRun(*other);
  agent_->DispatchToolControl(
      {"wf", "s", "h1", "g1", "c5", entities::ToolControlAction::kForceStop});
  EXPECT_FALSE(other->Killed().Fired());
}

}  // namespace
}  // namespace agents
