#include "schemas/rules/histories/history_facts.h"

#include <gtest/gtest.h>

namespace rules::histories {
namespace {

using ::histories::v1::HistoryItem;
using ::pubsub::v1::SessionHistoryItem;
using std::chrono::hours;
using std::chrono::seconds;
using std::chrono::system_clock;

TEST(HistoryFactsTest, SealingDecision) {
  using grpc::StatusCode;
  EXPECT_EQ(DecideSealed(StatusCode::OK, true, false), true);
  EXPECT_EQ(DecideSealed(StatusCode::OK, false, true), false);
  EXPECT_EQ(DecideSealed(StatusCode::NOT_FOUND, false, true), true);
  EXPECT_EQ(DecideSealed(StatusCode::NOT_FOUND, true, false), false);
  EXPECT_FALSE(DecideSealed(StatusCode::UNAVAILABLE, true, true).has_value());

  EXPECT_TRUE(ForgetsSealingDecision(0, StatusCode::FAILED_PRECONDITION));
  EXPECT_FALSE(ForgetsSealingDecision(3, StatusCode::FAILED_PRECONDITION));
  EXPECT_FALSE(ForgetsSealingDecision(0, StatusCode::ABORTED));
}

TEST(HistoryFactsTest, OnlyWorkflowSessionsOutsideRoutineRunsResume) {
  HistoryItem history;
  EXPECT_FALSE(IsResumable(history));
  history.set_kind(::histories::v1::HISTORY_KIND_WORKFLOW);
  EXPECT_TRUE(IsResumable(history));
  history.mutable_workflow_session_metadata()->set_voice_streaming_enabled(true);
  EXPECT_TRUE(IsResumable(history));
  history.mutable_workflow_session_metadata()->mutable_routine_run()->set_run_id("r");
  EXPECT_FALSE(IsResumable(history));
  history.clear_workflow_session_metadata();
  history.set_kind(::histories::v1::HISTORY_KIND_DIRECT_CODING);
  EXPECT_FALSE(IsResumable(history));
}

std::vector<SessionHistoryItem> CodingItems() {
  std::vector<SessionHistoryItem> items(2);
  items[0].set_id("other");
  items[0].mutable_user_message();
  items[1].set_id("thread-1");
  auto* identity = items[1].mutable_coding_thread()->mutable_session()->mutable_identity();
  identity->set_engine(common::v1::CODING_ENGINE_CODEX);
  identity->set_native_session_id("native-1");
  identity->set_workstation_id("mac-1");
  identity->set_repo_path("/Users/me/repo");
  identity->set_repo_key("repo");
  return items;
}

TEST(HistoryFactsTest, ResumeChecksTheStoredIdentity) {
  const auto items = CodingItems();
  common::v1::CodingSessionIdentity requested = items[1].coding_thread().session().identity();
  requested.set_repo_key("renamed key");  // not part of the identity check
  auto thread = ThreadToResume(items, "thread-1", requested);
  ASSERT_TRUE(thread.has_value());
  EXPECT_EQ(*thread, &items[1].coding_thread());

  auto missing = ThreadToResume(items, "thread-2", requested);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "coding session not found in history");
  EXPECT_FALSE(ThreadToResume(items, "", requested).has_value());

  const auto mismatch = [&](auto change) {
    common::v1::CodingSessionIdentity other = requested;
    change(other);
    auto result = ThreadToResume(items, "thread-1", other);
    return !result.has_value() &&
           result.error().message() == "resume identity does not match stored session";
  };
  EXPECT_TRUE(mismatch([](auto& i) { i.set_engine(common::v1::CODING_ENGINE_CLAUDE_CODE); }));
  EXPECT_TRUE(mismatch([](auto& i) { i.set_native_session_id("native-2"); }));
  EXPECT_TRUE(mismatch([](auto& i) { i.set_workstation_id("mac-2"); }));
  EXPECT_TRUE(mismatch([](auto& i) { i.set_repo_path("/Users/me/other"); }));
}

TEST(HistoryFactsTest, WhatMayStillBeRunning) {
  const system_clock::time_point now = system_clock::from_time_t(1'700'000'000);
  const auto saved_ago = [&](std::chrono::seconds ago, ::histories::v1::HistoryKind kind) {
    HistoryItem history;
    history.set_kind(kind);
    history.mutable_updated_at()->set_seconds(
        std::chrono::duration_cast<seconds>((now - ago).time_since_epoch()).count());
    return history;
  };
  using ::pubsub::v1::CodingThreadStatus;
  struct Case {
    std::chrono::seconds ago;
    ::histories::v1::HistoryKind kind;
    std::optional<CodingThreadStatus> status;
    bool running;
  };
  const auto workflow = ::histories::v1::HISTORY_KIND_WORKFLOW;
  const auto coding = ::histories::v1::HISTORY_KIND_DIRECT_CODING;
  const Case cases[] = {
      {hours(1), workflow, std::nullopt, true},
      {hours(24) - seconds(1), workflow, std::nullopt, true},
      {hours(24), workflow, std::nullopt, false},
      {hours(1), coding, ::pubsub::v1::CODING_THREAD_STATUS_RUNNING, true},
      {hours(1), coding, ::pubsub::v1::CODING_THREAD_STATUS_IDLE, true},
      {hours(1), coding, std::nullopt, true},
      {hours(1), coding, ::pubsub::v1::CODING_THREAD_STATUS_ERROR, false},
      {hours(1), coding, ::pubsub::v1::CODING_THREAD_STATUS_CLOSED, false},
      {hours(30), coding, ::pubsub::v1::CODING_THREAD_STATUS_RUNNING, false},
      // A save stamped in the future (a clock ahead) counts as recent.
      {-hours(2), workflow, std::nullopt, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayStillBeRunning(saved_ago(c.ago, c.kind), c.status, now), c.running)
        << c.ago.count() << " " << c.kind;
  }
  EXPECT_FALSE(MayStillBeRunning(HistoryItem(), std::nullopt, now)) << "never saved";

  HistoryItem hostile;
  hostile.mutable_updated_at()->set_seconds(INT64_MIN);
  EXPECT_FALSE(MayStillBeRunning(hostile, std::nullopt, now));
  hostile.mutable_updated_at()->set_seconds(INT64_MAX);
  EXPECT_TRUE(MayStillBeRunning(hostile, std::nullopt, now));
}

TEST(HistoryFactsTest, CreatedBeforeCutoff) {
  HistoryItem history;
  history.mutable_created_at()->set_seconds(1000);
  EXPECT_TRUE(CreatedBefore(history, system_clock::from_time_t(1001)));
  EXPECT_FALSE(CreatedBefore(history, system_clock::from_time_t(1000)));
}

TEST(HistoryFactsTest, LimitsDedupeAndMedia) {
  EXPECT_TRUE(ValidateCodingLimit(0).has_value());
  EXPECT_TRUE(ValidateCodingLimit(100).has_value());
  auto over = ValidateCodingLimit(101);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message(), "limit must be 0 through 100");
  EXPECT_FALSE(ValidateCodingLimit(-1).has_value());

  std::vector<HistoryItem> pages(3);
  pages[0].set_id("a");
  pages[0].set_workflow_title("first");
  pages[1].set_id("b");
  pages[2].set_id("a");
  pages[2].set_workflow_title("again");
  const auto kept = KeepFirstById(pages);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].workflow_title(), "first");

  EXPECT_FALSE(StoredAsMedia(32767));
  EXPECT_TRUE(StoredAsMedia(32768));
}

}  // namespace
}  // namespace rules::histories
