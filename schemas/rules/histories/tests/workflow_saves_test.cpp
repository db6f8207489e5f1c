#include "schemas/rules/histories/workflow_saves.h"

#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include "schemas/rules/histories/fingerprint.h"

namespace rules::histories {
namespace {

using ::pubsub::v1::SessionHistoryItem;

SessionHistoryItem Item(const std::string& id, std::int64_t seconds, const std::string& text) {
  SessionHistoryItem item;
  item.set_id(id);
  item.mutable_event_time()->set_seconds(seconds);
  item.mutable_user_message()->mutable_message_intent()->set_text(text);
  return item;
}

std::vector<std::string> Ids(const std::vector<SessionHistoryItem>& items) {
  std::vector<std::string> ids;
  for (const auto& item : items) ids.push_back(item.id());
  return ids;
}

TEST(FingerprintTest, CoversTypeAndDetailsButNotTheSealedForm) {
  const SessionHistoryItem item = Item("a", 10, "hello");
  SessionHistoryItem sealed = item;
  sealed.mutable_sealed()->set_key_epoch(3);
  EXPECT_EQ(ItemFingerprint(item), ItemFingerprint(sealed));
  EXPECT_NE(ItemFingerprint(item), ItemFingerprint(Item("a", 10, "hello!")));
  EXPECT_NE(ItemFingerprint(item), ItemFingerprint(Item("a", 11, "hello")));
  SessionHistoryItem other_type = item;
  other_type.mutable_step_start()->set_step_id("hello");
  EXPECT_NE(ItemFingerprint(item), ItemFingerprint(other_type));
  EXPECT_EQ(ItemFingerprint(item).size(), 32u);
}

TEST(WorkflowSavesTest, FirstSaveCreatesTheHistoryWithEveryItem) {
  WorkflowSaveTracker tracker;
  const std::vector<SessionHistoryItem> items = {Item("a", 1, "x"), Item("b", 2, "y")};
  const WorkflowSave save = tracker.Prepare(items);
  EXPECT_EQ(save.base_revision, 0u);
  EXPECT_EQ(save.revision, 1u);
  EXPECT_EQ(Ids(save.changed_items), (std::vector<std::string>{"a", "b"}));
  ASSERT_EQ(save.refs.size(), 2u);
  EXPECT_EQ(save.refs[1].id(), "b");
  EXPECT_EQ(save.refs[1].event_time().seconds(), 2);
  EXPECT_TRUE(save.deleted_item_ids.empty());
}

TEST(WorkflowSavesTest, LaterSavesCarryOnlyChangesButTheWholeOrder) {
  WorkflowSaveTracker tracker;
  std::vector<SessionHistoryItem> items = {Item("a", 1, "x"), Item("b", 2, "y"), Item("c", 3, "z")};
  ASSERT_TRUE(tracker.Accept(tracker.Prepare(items)));

  items[1] = Item("b", 2, "y edited");
  items.erase(items.begin() + 2);                    // c disappears
  items.insert(items.begin(), Item("n", 0, "new"));  // a new item in front
  const WorkflowSave save = tracker.Prepare(items);
  EXPECT_EQ(save.base_revision, 1u);
  EXPECT_EQ(save.revision, 2u);
  EXPECT_EQ(Ids(save.changed_items), (std::vector<std::string>{"n", "b"}));
  EXPECT_EQ(save.deleted_item_ids, (std::vector<std::string>{"c"}));
  std::vector<std::string> order;
  for (const auto& ref : save.refs) order.push_back(ref.id());
  EXPECT_EQ(order, (std::vector<std::string>{"n", "a", "b"}));
}

TEST(WorkflowSavesTest, AFailedSaveIsSentAgainWithTheSameBase) {
  WorkflowSaveTracker tracker;
  std::vector<SessionHistoryItem> items = {Item("a", 1, "x")};
  ASSERT_TRUE(tracker.Accept(tracker.Prepare(items)));
  items.push_back(Item("b", 2, "y"));
  const WorkflowSave failed = tracker.Prepare(items);  // never accepted
  items.push_back(Item("c", 3, "z"));
  const WorkflowSave retry = tracker.Prepare(items);
  EXPECT_EQ(retry.base_revision, failed.base_revision);
  EXPECT_EQ(retry.revision, 2u);
  EXPECT_EQ(Ids(retry.changed_items), (std::vector<std::string>{"b", "c"}));
}

TEST(WorkflowSavesTest, AnEmptySaveAndDeletingEverything) {
  WorkflowSaveTracker tracker;
  std::vector<SessionHistoryItem> items = {Item("a", 1, "x"), Item("b", 2, "y")};
  ASSERT_TRUE(tracker.Accept(tracker.Prepare(items)));
  const WorkflowSave unchanged = tracker.Prepare(items);
  EXPECT_TRUE(unchanged.changed_items.empty());
  EXPECT_EQ(unchanged.refs.size(), 2u);
  ASSERT_TRUE(tracker.Accept(unchanged));

  const WorkflowSave cleared = tracker.Prepare({});
  EXPECT_TRUE(cleared.refs.empty());
  EXPECT_EQ(cleared.deleted_item_ids, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cleared.revision, 3u);
}

TEST(WorkflowSavesTest, AcceptRefusesAStaleSave) {
  WorkflowSaveTracker tracker;
  const WorkflowSave first = tracker.Prepare({});
  const WorkflowSave twin = tracker.Prepare({});
  ASSERT_TRUE(tracker.Accept(first));
  auto stale = tracker.Accept(twin);
  ASSERT_FALSE(stale.has_value());
  EXPECT_EQ(stale.error().message(), "the save was made from revision 0, the stored revision is 1");
  EXPECT_EQ(tracker.stored_revision(), 1u);
}

TEST(WorkflowSavesTest, AResumedSessionStartsFromTheReadRevisionAndItems) {
  const std::vector<SessionHistoryItem> read = {Item("a", 1, "x"), Item("b", 2, "y")};
  WorkflowSaveTracker tracker = WorkflowSaveTracker::Resumed(7, read);
  std::vector<SessionHistoryItem> items = read;
  items.push_back(Item("c", 3, "z"));
  const WorkflowSave save = tracker.Prepare(items);
  EXPECT_EQ(save.base_revision, 7u);
  EXPECT_EQ(save.revision, 8u);
  EXPECT_EQ(Ids(save.changed_items), (std::vector<std::string>{"c"}));

  ::histories::v1::UpsertHistoryRequest request;
  request.add_history_items()->set_id("stale");
  FillUpsert(save, &request);
  EXPECT_EQ(request.base_revision(), 7u);
  EXPECT_EQ(request.revision(), 8u);
  EXPECT_EQ(request.history_item_refs_size(), 3);
  ASSERT_EQ(request.history_items_size(), 1);
  EXPECT_EQ(request.history_items(0).id(), "c");
  EXPECT_EQ(request.deleted_history_item_ids_size(), 0);
}

}  // namespace
}  // namespace rules::histories
