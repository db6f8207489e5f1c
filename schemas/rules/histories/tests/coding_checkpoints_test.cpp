#include "schemas/rules/histories/coding_checkpoints.h"

#include <gtest/gtest.h>

namespace rules::histories {
namespace {

using ::pubsub::v1::CodingThreadEvent;

CodingThreadEvent Event(const std::string& id, std::uint64_t revision) {
  CodingThreadEvent event;
  event.set_event_id(id);
  event.set_revision(revision);
  return event;
}

CheckpointInput Input(const std::vector<CodingThreadEvent>& events, bool final = false) {
  CheckpointInput input;
  input.history_id = "h1";
  input.thread_item.set_id("thread-1");
  input.thread_item.mutable_event_time()->set_seconds(50);
  input.thread_item.mutable_coding_thread()->set_event_count(events.size());
  input.metadata.set_thread_id("thread-1");
  input.metadata.set_title("Fix the build");
  input.events = events;
  input.final = final;
  return input;
}

std::vector<std::string> EventIds(const CodingCheckpoint& checkpoint) {
  std::vector<std::string> ids;
  for (const auto& event : checkpoint.request.coding_thread_event_collections(0).events()) {
    ids.push_back(event.event_id());
  }
  return ids;
}

TEST(CodingCheckpointsTest, ACheckpointCarriesTheThreadItemAndChangedEvents) {
  CodingCheckpointTracker tracker;
  const std::vector<CodingThreadEvent> events = {Event("e1", 1), Event("e2", 1)};
  auto checkpoint = tracker.Prepare(Input(events));
  ASSERT_TRUE(checkpoint.has_value());
  const auto& request = checkpoint->request;
  EXPECT_EQ(request.history_id(), "h1");
  EXPECT_EQ(request.base_revision(), 0u);
  EXPECT_EQ(request.revision(), 1u);
  EXPECT_EQ(request.kind(), ::histories::v1::HISTORY_KIND_DIRECT_CODING);
  EXPECT_TRUE(request.workflow_id().empty());
  ASSERT_EQ(request.history_item_refs_size(), 1);
  EXPECT_EQ(request.history_item_refs(0).id(), "thread-1");
  EXPECT_EQ(request.history_item_refs(0).event_time().seconds(), 50);
  ASSERT_EQ(request.history_items_size(), 1);
  EXPECT_TRUE(request.history_items(0).has_coding_thread());
  EXPECT_EQ(request.direct_coding_metadata().title(), "Fix the build");
  ASSERT_EQ(request.coding_thread_event_collections_size(), 1);
  EXPECT_EQ(request.coding_thread_event_collections(0).thread_id(), "thread-1");
  EXPECT_EQ(request.coding_thread_event_collections(0).history_id(), "h1");
  EXPECT_EQ(EventIds(*checkpoint), (std::vector<std::string>{"e1", "e2"}));
  EXPECT_FALSE(request.ended());
}

TEST(CodingCheckpointsTest, OnlyEventsWhoseRevisionChangedAndNothingWhenNoneDid) {
  CodingCheckpointTracker tracker;
  std::vector<CodingThreadEvent> events = {Event("e1", 1), Event("e2", 1)};
  ASSERT_TRUE(tracker.Accept(*tracker.Prepare(Input(events))));

  EXPECT_FALSE(tracker.Prepare(Input(events)).has_value());

  events[1] = Event("e2", 2);
  events.push_back(Event("e3", 1));
  auto checkpoint = tracker.Prepare(Input(events));
  ASSERT_TRUE(checkpoint.has_value());
  EXPECT_EQ(EventIds(*checkpoint), (std::vector<std::string>{"e2", "e3"}));
  EXPECT_EQ(checkpoint->request.base_revision(), 1u);
  EXPECT_EQ(checkpoint->request.revision(), 2u);
}

TEST(CodingCheckpointsTest, TheFinalCheckpointGoesOutEvenWithoutChanges) {
  CodingCheckpointTracker tracker;
  const std::vector<CodingThreadEvent> events = {Event("e1", 1)};
  ASSERT_TRUE(tracker.Accept(*tracker.Prepare(Input(events))));
  auto final = tracker.Prepare(Input(events, true));
  ASSERT_TRUE(final.has_value());
  EXPECT_TRUE(final->request.ended());
  EXPECT_TRUE(EventIds(*final).empty());
}

TEST(CodingCheckpointsTest, AFailedCheckpointIsResentWhole) {
  CodingCheckpointTracker tracker;
  std::vector<CodingThreadEvent> events = {Event("e1", 1)};
  auto lost = tracker.Prepare(Input(events));
  ASSERT_TRUE(lost.has_value());  // never accepted
  events.push_back(Event("e2", 1));
  auto next = tracker.Prepare(Input(events));
  EXPECT_EQ(EventIds(*next), (std::vector<std::string>{"e1", "e2"}));
  EXPECT_EQ(next->request.base_revision(), 0u);
}

TEST(CodingCheckpointsTest, AResumedThreadKnowsItsStoredEvents) {
  const std::vector<CodingThreadEvent> stored = {Event("e1", 4)};
  CodingCheckpointTracker tracker = CodingCheckpointTracker::Resumed(12, stored);
  EXPECT_FALSE(tracker.Prepare(Input(stored)).has_value());
  const std::vector<CodingThreadEvent> events = {Event("e1", 5)};
  auto checkpoint = tracker.Prepare(Input(events));
  ASSERT_TRUE(checkpoint.has_value());
  EXPECT_EQ(checkpoint->request.revision(), 13u);
}

TEST(CodingCheckpointsTest, FailureClasses) {
  using grpc::StatusCode;
  struct Case {
    StatusCode code;
    bool retried;
    CheckpointFailure expected;
  };
  const Case cases[] = {
      {StatusCode::ABORTED, false, CheckpointFailure::kRejected},
      {StatusCode::INVALID_ARGUMENT, false, CheckpointFailure::kRejected},
      {StatusCode::UNAUTHENTICATED, false, CheckpointFailure::kRetryWithFreshToken},
      {StatusCode::UNAUTHENTICATED, true, CheckpointFailure::kRejected},
      {StatusCode::PERMISSION_DENIED, false, CheckpointFailure::kRetryWithFreshToken},
      {StatusCode::PERMISSION_DENIED, true, CheckpointFailure::kRejected},
      {StatusCode::UNAVAILABLE, false, CheckpointFailure::kRetryAtNextTick},
      {StatusCode::DEADLINE_EXCEEDED, true, CheckpointFailure::kRetryAtNextTick},
      {StatusCode::FAILED_PRECONDITION, false, CheckpointFailure::kRetryAtNextTick},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyCheckpointFailure(c.code, c.retried), c.expected) << c.code;
  }
  EXPECT_EQ(CheckpointRejected(base::Error("bad revision")).message(),
            "coding checkpoint rejected: bad revision");
  EXPECT_EQ(CheckpointFailedNotice("unavailable"), "Coding history checkpoint failed: unavailable");
}

}  // namespace
}  // namespace rules::histories
