#include "virir/internal/agents/transcript/transcript.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "base/clock.h"
#include "virir/internal/agents/transcript/tests/items.h"

namespace transcript {
namespace {

using namespace transcript::testing;
using namespace std::chrono_literals;

class FakeView : public SessionView {
 public:
  FakeView() {
    facts.workflow_running = true;
    facts.workflow_id = "wf";
    facts.workflow_title = "Title";
    facts.history_id = "H";
    facts.kind = kWorkflowKind;
    facts.agent_user_name = "agent";
  }
  bool Connected() const override { return connected; }
  ContentSubject SessionContentSubject() override {
    std::lock_guard lock(mu);
    return content;
  }
  std::string AccountSubject() const override { return "user.u.workflows"; }
  SessionFacts Facts() const override {
    std::lock_guard lock(mu);
    return facts;
  }
  void OpenSessionViewer(std::string_view id) override {
    std::lock_guard lock(mu);
    viewers.emplace_back(id);
  }
  void CloseSessionViewer(std::string_view id) override {
    std::lock_guard lock(mu);
    closed.emplace_back(id);
  }
  void RegisterChannelUser(const pubsub::v1::WorkflowChannelUser& user) override {
    std::lock_guard lock(mu);
    registered.push_back(user.id());
  }

  mutable std::mutex mu;
  bool connected = true;
  ContentSubject content{"user.u.session.H", true};
  SessionFacts facts;
  std::vector<std::string> viewers, closed, registered;
};

struct Publication {
  std::string subject;
  std::optional<networking::StepHistoryUpdate> update;
  std::optional<pubsub::v1::ChannelMessage> message;
  std::vector<entities::SessionHistoryItem> attendance_items;
  std::optional<pubsub::v1::WorkflowSessionSummary> attendance_summary;
  bool attendance = false;
  std::thread::id thread;
  base::Clock::TimePoint at;
};

class RecordingPublisher : public Publisher {
 public:
  explicit RecordingPublisher(const base::Clock& clock) : clock_(clock) {}

  base::Result<void> PublishHistoryUpdate(const std::string& subject,
                                          const networking::StepHistoryUpdate& update) override {
    Publication p;
    p.subject = subject;
    p.update = update;
    return Record(std::move(p));
  }
  base::Result<void> PublishMessage(const std::string& subject,
                                    pubsub::v1::ChannelMessage message) override {
    Publication p;
    p.subject = subject;
    p.message = std::move(message);
    return Record(std::move(p));
  }
  base::Result<void> PublishAttendanceResponse(
      const std::string& subject, const std::vector<entities::SessionHistoryItem>& items,
      const std::string&, std::int32_t, const entities::WorkflowSessionMetadata*,
      const pubsub::v1::WorkflowSessionSummary* summary) override {
    Publication p;
    p.subject = subject;
    p.attendance_items = items;
    p.attendance = true;
    if (summary != nullptr) p.attendance_summary = *summary;
    return Record(std::move(p));
  }

  std::vector<Publication> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(published_, {});
  }
  // Waits (generously) until `count` publications are recorded.
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mu_);
    return cv_.wait_for(lock, 10s, [&] { return published_.size() >= count; });
  }
  std::vector<Publication> Updates() {
    std::vector<Publication> updates;
    for (auto& p : Take())
      if (p.update) updates.push_back(std::move(p));
    return updates;
  }
  void Fail(bool fail) {
    std::lock_guard lock(mu_);
    fail_ = fail;
  }

 private:
  base::Result<void> Record(Publication p) {
    std::lock_guard lock(mu_);
    if (fail_) return base::Fail("boom");
    p.thread = std::this_thread::get_id();
    p.at = clock_.Now();
    published_.push_back(std::move(p));
    cv_.notify_all();
    return {};
  }

  const base::Clock& clock_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Publication> published_;
  bool fail_ = false;
};

class TranscriptTest : public ::testing::Test {
 protected:
  TranscriptTest()
      : clock_(std::make_shared<base::ScaledClock>(20)),
        ctx_(clock_),
        publisher_(*clock_),
        transcript_(
            ctx_, view_, publisher_,
            [this](const base::Context&,
                   const zeru::UpsertHistoryParams& params) -> base::Result<entities::HistoryItem> {
              std::lock_guard lock(saves_mu_);
              saves_.push_back(params);
              if (fail_saves_) return base::Fail("failed to upsert history: unavailable");
              entities::HistoryItem stored;
              stored.Revision = 99;  // never used
              return stored;
            },
            [](const base::Context&, std::string_view history_id, std::string_view filename,
               std::string_view, std::string_view) -> base::Result<std::string> {
              return std::string(history_id) + "/" + std::string(filename);
            },
            {.print = [this](std::string_view line) { lines_.emplace_back(line); },
             .log = [this](std::string_view line) { lines_.emplace_back(line); }}) {}

  static std::vector<std::string> Ids(const std::vector<entities::SessionHistoryItem>& items) {
    std::vector<std::string> ids;
    for (const auto& item : items) ids.push_back(item.ID);
    return ids;
  }

  std::shared_ptr<base::ScaledClock> clock_;
  base::Context ctx_;
  FakeView view_;
  RecordingPublisher publisher_;
  std::mutex saves_mu_;
  std::vector<zeru::UpsertHistoryParams> saves_;
  bool fail_saves_ = false;
  std::vector<std::string> lines_;
  Transcript transcript_;
};

TEST_F(TranscriptTest, UpdatesCarryChangedItemsAndRetryAfterFailure) {
  transcript_.AddToHistories(StepStart("s"));
  transcript_.AddToHistories(ToolCall("t1"));
  transcript_.SendHistoryUpdate("wf", "H");
  transcript_.SendHistoryUpdate("wf", "H");
  auto updates = publisher_.Updates();
  ASSERT_EQ(updates.size(), 2u);
  EXPECT_EQ(updates[0].subject, "user.u.session.H");
  EXPECT_EQ(Ids(updates[0].update->HistoryItems), (std::vector<std::string>{"s", "t1"}));
  EXPECT_EQ(updates[0].update->Revision, 1u);
  EXPECT_TRUE(updates[1].update->HistoryItems.empty());  // nothing changed
  EXPECT_EQ(updates[1].update->HistoryItemRefs.size(), 2u);
  EXPECT_EQ(updates[1].update->Revision, 2u);

  // A result attached later sends the item again; a failed send keeps it pending and still
  // uses up its revision.
  EXPECT_EQ(transcript_.SetToolHistoryOutputIntent(
                "wf", "s1", "bash", "", std::make_shared<entities::StepToolOutputIntent>()),
            "t1");
  publisher_.Fail(true);
  transcript_.SendHistoryUpdate("wf", "H");
  publisher_.Fail(false);
  transcript_.SendHistoryUpdate("wf", "H");
  updates = publisher_.Updates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(Ids(updates[0].update->HistoryItems), (std::vector<std::string>{"t1"}));
  EXPECT_NE(
      std::get<entities::SessionHistoryItemToolCall>(updates[0].update->HistoryItems[0].Details)
          .OutputIntent,
      nullptr);
  EXPECT_EQ(updates[0].update->Revision, 4u);
  EXPECT_EQ(lines_, (std::vector<std::string>{"Failed to send StepHistoryUpdateIntent: boom"}));
}

TEST_F(TranscriptTest, HeldBackUpdatesCatchUpWithTheTail) {
  std::vector<entities::SessionHistoryItem> items;
  for (int i = 0; i < 100; ++i) items.push_back(UserMessage("m" + std::to_string(i), "hi", i));
  Fingerprints stored;
  for (int i = 0; i < 60; ++i) stored[items[i].ID] = sessionHistoryItemFingerprint(items[i]);
  transcript_.ResetHistories(items, stored, 3);

  view_.content.needed = false;
  transcript_.SendHistoryUpdate("wf", "H");
  transcript_.resumeHistoryUpdates();  // still nobody needs content
  EXPECT_TRUE(publisher_.Updates().empty());
  EXPECT_TRUE(transcript_.historyUpdatesStale());

  view_.content.needed = true;
  transcript_.resumeHistoryUpdates();
  auto updates = publisher_.Updates();
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].update->HistoryItems.size(), 40u);  // the tail, not all 100 changes
  EXPECT_EQ(updates[0].update->HistoryItems.front().ID, "m60");
  EXPECT_FALSE(transcript_.historyUpdatesStale());
  transcript_.resumeHistoryUpdates();  // nothing held back any more
  EXPECT_TRUE(publisher_.Updates().empty());

  // Without a connection nothing is done and the flag is left alone.
  view_.connected = false;
  transcript_.SendHistoryUpdate("wf", "H");
  EXPECT_FALSE(transcript_.historyUpdatesStale());
}

TEST_F(TranscriptTest, SavesOnlyWithUserInvolvementThenSendsDiffs) {
  transcript_.AddToHistories(SessionStart("start"));
  transcript_.AddToHistories(Question("q0", "s1", entities::NeedUserFeedbackType::kStepStart));
  ASSERT_TRUE(transcript_.PersistHistory(ctx_, true));
  EXPECT_TRUE(saves_.empty());  // never saved: nothing shows the user took part

  transcript_.AddToHistories(Question("q1", "s1", entities::NeedUserFeedbackType::kVirirAsk));
  ASSERT_TRUE(transcript_.PersistHistory(ctx_, false));
  ASSERT_EQ(saves_.size(), 1u);
  EXPECT_EQ(saves_[0].BaseRevision, 0u);
  EXPECT_EQ(saves_[0].Revision, 1u);
  EXPECT_EQ(saves_[0].ChangedItems.size(), 3u);
  EXPECT_EQ(saves_[0].AgentUsername, "agent");
  EXPECT_EQ(saves_[0].Kind, kWorkflowKind);

  // A failed save, then a successful one carrying the changes of both.
  transcript_.AddToHistories(UserMessage("m1", "first"));
  fail_saves_ = true;
  auto failed = transcript_.PersistHistory(ctx_, false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "failed to upsert history: unavailable");
  fail_saves_ = false;
  transcript_.AddToHistories(UserMessage("m2", "second"));
  ASSERT_TRUE(transcript_.PersistHistory(ctx_, true));
  ASSERT_EQ(saves_.size(), 3u);
  EXPECT_EQ(saves_[2].BaseRevision, 1u);
  EXPECT_EQ(saves_[2].Revision, 2u);  // the server's 99 is not used
  EXPECT_EQ(Ids(saves_[2].ChangedItems), (std::vector<std::string>{"m1", "m2"}));
  EXPECT_TRUE(saves_[2].Ended);
  EXPECT_EQ(saves_[2].ItemRefs.size(), 5u);
  EXPECT_EQ(transcript_.historyPersistenceRevision(), 2u);

  // A coding-kind or stopped session is not saved.
  view_.facts.workflow_running = false;
  ASSERT_TRUE(transcript_.PersistHistory(ctx_, true));
  EXPECT_EQ(saves_.size(), 3u);
}

TEST_F(TranscriptTest, SummaryThrottlesNewestItemChanges) {
  transcript_.AddToHistories(SessionStart("start", 1));
  transcript_.AddToHistories(Question("q", "s1", entities::NeedUserFeedbackType::kVirirAsk, 2));
  transcript_.noteSummaryChange();
  auto first = publisher_.Take();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].subject, "user.u.workflows");
  const auto& summary = first[0].message->workflow_session_summary_intent().summary();
  EXPECT_EQ(summary.revision(), 1u);
  EXPECT_EQ(summary.status(), pubsub::v1::WORKFLOW_SESSION_STATUS_WAITING_FOR_INPUT);

  transcript_.noteSummaryChange();  // unchanged: nothing
  EXPECT_TRUE(publisher_.Take().empty());

  // Two changes 0.5 s apart that only move the newest item: the second goes by the timer,
  // 2 s after the first publication, from the timer's task.
  transcript_.AddToHistories(StepStart("s2", 3));
  auto answer = std::make_shared<entities::StepUserFeedbackIntent>();
  answer->Feedback = "done";
  ASSERT_TRUE(transcript_.SetUserInputAnswer("q", answer));  // the status changes: at once
  transcript_.noteSummaryChange();
  auto changed = publisher_.Take();
  ASSERT_EQ(changed.size(), 1u);
  const base::Clock::TimePoint sent = changed[0].at;
  EXPECT_EQ(changed[0].thread, std::this_thread::get_id());

  transcript_.AddToHistories(ToolCall("t1", "bash", "H", 4));
  transcript_.noteSummaryChange();
  ctx_.SleepFor(500ms);
  transcript_.AddToHistories(ToolCall("t2", "bash", "H", 5));
  transcript_.noteSummaryChange();
  ASSERT_TRUE(publisher_.WaitFor(1));
  auto delayed = publisher_.Take();
  ASSERT_EQ(delayed.size(), 1u);
  EXPECT_NE(delayed[0].thread, std::this_thread::get_id());
  // Both times are read a moment after the ones the throttle uses: allow for that.
  EXPECT_GE(delayed[0].at - sent, kSummaryThrottle - 500ms);
  const auto& late = delayed[0].message->workflow_session_summary_intent().summary();
  EXPECT_EQ(late.revision(), 3u);
  EXPECT_EQ(late.latest_item().id(), "t1");  // the group keeps its first member's id

  // A change beyond the newest item (the pinned flag) goes at once, with the next revision.
  {
    std::lock_guard lock(view_.mu);
    view_.facts.pinned = true;
  }
  transcript_.noteSummaryChange();
  auto pinned = publisher_.Take();
  ASSERT_EQ(pinned.size(), 1u);
  EXPECT_EQ(pinned[0].message->workflow_session_summary_intent().summary().revision(), 4u);
  EXPECT_TRUE(pinned[0].message->workflow_session_summary_intent().summary().pinned());
}

TEST_F(TranscriptTest, SummaryFieldsAndAbsence) {
  view_.facts.workflow_title = std::string(130, 'T');
  transcript_.AddToHistories(SessionStart("start", 1));
  auto summary = transcript_.workflowSessionSummary();
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->workflow_title(), std::string(120, 'T'));
  EXPECT_EQ(summary->history_id(), "H");

  view_.facts.kind = 3;  // direct coding
  EXPECT_FALSE(transcript_.workflowSessionSummary());
  transcript_.noteSummaryChange();
  EXPECT_TRUE(publisher_.Take().empty());
}

TEST_F(TranscriptTest, RollCallAnswers) {
  transcript_.AddToHistories(SessionStart("start", 1));
  transcript_.AddToHistories(UserMessage("m", "hi", 2));
  view_.content.needed = false;
  transcript_.SendHistoryUpdate("wf", "H");  // held back
  publisher_.Take();
  ASSERT_TRUE(transcript_.historyUpdatesStale());

  struct Case {
    const char* name;
    pubsub::v1::DeviceType device;
    bool summaries;
    std::size_t items;
    bool update_follows;
  };
  const Case cases[] = {
      {"agent", pubsub::v1::DEVICE_TYPE_VIRIR, false, 0, false},
      {"app with summaries", pubsub::v1::DEVICE_TYPE_MOBILE, true, 0, false},
      {"phone without summaries", pubsub::v1::DEVICE_TYPE_MOBILE, false, 2, true},
  };
  view_.content.needed = true;
  std::uint64_t revision = 0;
  for (const Case& c : cases) {
    pubsub::v1::WorkflowChannelUser requester;
    requester.set_id(std::string("dev-") + c.name);
    requester.set_device_type(c.device);
    if (c.summaries) {
      requester.add_capabilities(pubsub::v1::CHANNEL_CAPABILITY_WORKFLOW_SESSION_SUMMARY);
    }
    transcript_.AnswerRollCall(&requester);
    auto published = publisher_.Take();
    ASSERT_FALSE(published.empty()) << c.name;
    ASSERT_TRUE(published[0].attendance) << c.name;
    ASSERT_TRUE(published[0].attendance_summary) << c.name;
    EXPECT_GT(published[0].attendance_summary->revision(), revision) << c.name;
    revision = published[0].attendance_summary->revision();
    EXPECT_EQ(published[0].attendance_items.size(), c.items) << c.name;
    bool update = false;
    for (const auto& p : published) update = update || p.update.has_value();
    EXPECT_EQ(update, c.update_follows) << c.name;
  }
  EXPECT_FALSE(transcript_.historyUpdatesStale());  // caught up by the phone's answer

  view_.facts.workflow_running = false;  // no summary before the workflow starts
  transcript_.AnswerRollCall(nullptr);
  auto published = publisher_.Take();
  ASSERT_EQ(published.size(), 1u);
  EXPECT_FALSE(published[0].attendance_summary);
}

class DetailPageRequestTest : public TranscriptTest {
 protected:
  void SetUp() override {
    std::vector<entities::SessionHistoryItem> items;
    for (int i = 0; i < 100; ++i) items.push_back(UserMessage("m" + std::to_string(i), "hi", i));
    Fingerprints stored;
    for (const auto& item : items) stored[item.ID] = sessionHistoryItemFingerprint(item);
    transcript_.ResetHistories(items, stored, 1);
  }

  pubsub::v1::WorkflowSessionDetailPageIntent Page(pubsub::v1::WorkflowSessionDetailAction action,
                                                   std::string before, std::uint32_t limit) {
    pubsub::v1::WorkflowSessionDetailRequestIntent request;
    request.set_history_id("H");
    request.set_request_id("r1");
    request.set_action(action);
    request.set_before_history_item_id(before);
    request.set_limit(limit);
    transcript_.HandleSessionDetailRequest("phone", &request);
    auto published = publisher_.Take();
    EXPECT_EQ(published.size(), 1u);
    if (published.empty()) return {};
    EXPECT_EQ(published[0].subject, "user.u.session.H");
    return published[0].message->workflow_session_detail_page_intent();
  }
};

TEST_F(DetailPageRequestTest, Pages) {
  struct Case {
    const char* name;
    pubsub::v1::WorkflowSessionDetailAction action;
    std::string before;
    std::uint32_t limit;
    int items;
    bool has_more;
    std::string next;
    std::string error;
  };
  const Case cases[] = {
      {"open, default size", pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_OPEN, "", 0, 30, true,
       "m70", ""},
      {"load older to the first item", pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_LOAD_OLDER, "m20",
       30, 20, false, "m0", ""},
      {"500 is 100", pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_OPEN, "", 500, 100, false, "m0",
       ""},
      {"unknown id", pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_OPEN, "zz", 0, 0, false, "",
       "the session has no item zz"},
  };
  for (const Case& c : cases) {
    auto page = Page(c.action, c.before, c.limit);
    EXPECT_EQ(page.snapshot().history_items_size(), c.items) << c.name;
    EXPECT_EQ(page.snapshot().history_item_refs_size(), 100) << c.name;
    EXPECT_EQ(page.has_more(), c.has_more) << c.name;
    EXPECT_EQ(page.older_saved(), c.error.empty()) << c.name;
    EXPECT_EQ(page.next_before_history_item_id(), c.next) << c.name;
    EXPECT_EQ(page.error_message(), c.error) << c.name;
    EXPECT_EQ(page.target_channel_user_id(), "phone") << c.name;
    EXPECT_EQ(page.request_id(), "r1") << c.name;
  }
}

TEST_F(DetailPageRequestTest, OpenCatchesUpAndCloseEndsTheLease) {
  view_.content.needed = false;
  transcript_.SendHistoryUpdate("wf", "H");
  publisher_.Take();
  ASSERT_TRUE(transcript_.historyUpdatesStale());
  Page(pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_OPEN, "", 0);  // goes out even so
  EXPECT_FALSE(transcript_.historyUpdatesStale());
  EXPECT_EQ(view_.viewers, (std::vector<std::string>{"phone"}));

  pubsub::v1::WorkflowSessionDetailRequestIntent close;
  close.set_action(pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_CLOSE);
  transcript_.HandleSessionDetailRequest("phone", &close);
  EXPECT_EQ(view_.closed, (std::vector<std::string>{"phone"}));
  transcript_.HandleSessionDetailRequest("phone", nullptr);
  EXPECT_TRUE(publisher_.Take().empty());
}

TEST_F(TranscriptTest, SearchAnswers) {
  transcript_.AddToHistories(UserMessage("m", "Meet at the CAFÉ"));
  struct Case {
    const char* name;
    std::string requester;
    std::string request_id;
    std::string query;
    std::optional<bool> matched;  // none: no answer
  };
  const Case cases[] = {
      {"match", "phone", "r", "café", true},
      {"no match", "phone", "r", "tea", false},
      {"spaces only", "phone", "r", "   ", false},
      {"query of 256 bytes", "phone", "r", std::string(256, 'x'), false},
      {"query of 257 bytes", "phone", "r", std::string(257, 'x'), std::nullopt},
      {"no requester", "", "r", "cafe", std::nullopt},
      {"no request id", "phone", "", "cafe", std::nullopt},
  };
  for (const Case& c : cases) {
    pubsub::v1::WorkflowSessionSearchRequestIntent request;
    request.set_request_id(c.request_id);
    request.set_query(c.query);
    transcript_.HandleSessionSearchRequest(c.requester, request);
    auto published = publisher_.Take();
    if (!c.matched) {
      EXPECT_TRUE(published.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(published.size(), 1u) << c.name;
    EXPECT_EQ(published[0].subject, "user.u.workflows");
    const auto& result = published[0].message->workflow_session_search_result_intent();
    EXPECT_EQ(result.matched(), *c.matched) << c.name;
    EXPECT_EQ(result.history_id(), "H");
    EXPECT_EQ(result.target_channel_user_id(), "phone");
  }
}

// The step loop changes the list while the connection task publishes updates and pages from
// it: every update sees a consistent list, and the last one carries the final state.
TEST_F(TranscriptTest, ChangesWhileUpdatesAndPagesRead) {
  std::thread writer([&] {
    for (int i = 0; i < 100; ++i) {
      const std::string id = "t" + std::to_string(i);
      transcript_.AddToHistories(ToolCall(id, "bash", "H", i));
      transcript_.SetToolHistoryOutputIntentForItem(
          id, std::make_shared<entities::StepToolOutputIntent>());
      if (i % 20 == 0) transcript_.AddToHistories(Question("q" + std::to_string(i)));
    }
  });
  pubsub::v1::WorkflowSessionDetailRequestIntent open;
  open.set_action(pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_OPEN);
  for (int i = 0; i < 30; ++i) {
    transcript_.SendHistoryUpdate("wf", "H");
    transcript_.HandleSessionDetailRequest("phone", &open);
  }
  writer.join();
  publisher_.Take();
  transcript_.SendHistoryUpdate("wf", "H");
  auto updates = publisher_.Updates();
  ASSERT_EQ(updates.size(), 1u);
  // t0, q0, then a group and a question per twenty calls, and the last group.
  EXPECT_EQ(updates[0].update->HistoryItemRefs.size(), 11u);
  EXPECT_EQ(transcript_.GetHistories().size(), 11u);
}

TEST_F(TranscriptTest, StoreSessionMediaUsesTheHistoryAndASafeName) {
  auto content = std::make_shared<entities::MultimodalContent>();
  auto part = std::make_shared<entities::ContentPart>();
  part->Attachment = std::make_shared<entities::AttachmentPart>();
  part->Attachment->Filename = "../../secret\n.txt";
  part->Attachment->MimeType = "text/plain";
  part->Attachment->InlineData = std::make_shared<entities::InlineData>();
  part->Attachment->InlineData->Data = {'h', 'i'};
  content->Parts.push_back(part);
  auto stored = transcript_.StoreSessionMedia(ctx_, content);
  EXPECT_EQ(stored->Parts[0]->Attachment->MediaID, "H/secret.txt");

  view_.facts.history_id = "";
  EXPECT_EQ(transcript_.StoreSessionMedia(ctx_, content), content);
}

}  // namespace
}  // namespace transcript
