#include "schemas/rules/histories/workflow_saves.h"

#include <fmt/format.h>

#include "schemas/rules/histories/fingerprint.h"

namespace rules::histories {

using ::pubsub::v1::SessionHistoryItem;

WorkflowSaveTracker WorkflowSaveTracker::Resumed(std::uint64_t revision,
                                                 std::span<const SessionHistoryItem> items) {
  WorkflowSaveTracker tracker;
  tracker.stored_revision_ = revision;
  for (const SessionHistoryItem& item : items) {
    if (tracker.fingerprints_.emplace(item.id(), ItemFingerprint(item)).second) {
      tracker.item_ids_.push_back(item.id());
    }
  }
  return tracker;
}

WorkflowSave WorkflowSaveTracker::Prepare(std::span<const SessionHistoryItem> items) const {
  WorkflowSave save;
  save.base_revision = stored_revision_;
  save.revision = stored_revision_ + 1;
  for (const SessionHistoryItem& item : items) {
    auto& ref = save.refs.emplace_back();
    ref.set_id(item.id());
    if (item.has_event_time()) *ref.mutable_event_time() = item.event_time();

    std::string fingerprint = ItemFingerprint(item);
    const auto stored = fingerprints_.find(item.id());
    if (stored == fingerprints_.end() || stored->second != fingerprint) {
      save.changed_items.push_back(item);
    }
    if (save.fingerprints.insert_or_assign(item.id(), std::move(fingerprint)).second) {
      save.item_ids.push_back(item.id());
    }
  }
  for (const std::string& id : item_ids_) {
    if (!save.fingerprints.contains(id)) save.deleted_item_ids.push_back(id);
  }
  return save;
}

base::Result<void> WorkflowSaveTracker::Accept(const WorkflowSave& save) {
  if (save.base_revision != stored_revision_) {
    return base::Fail(fmt::format("the save was made from revision {}, the stored revision is {}",
                                  save.base_revision, stored_revision_));
  }
  stored_revision_ = save.revision;
  fingerprints_ = save.fingerprints;
  item_ids_ = save.item_ids;
  return {};
}

void FillUpsert(const WorkflowSave& save, ::histories::v1::UpsertHistoryRequest* request) {
  request->set_base_revision(save.base_revision);
  request->set_revision(save.revision);
  request->clear_history_item_refs();
  for (const auto& ref : save.refs) *request->add_history_item_refs() = ref;
  request->clear_history_items();
  for (const auto& item : save.changed_items) *request->add_history_items() = item;
  request->clear_deleted_history_item_ids();
  for (const auto& id : save.deleted_item_ids) request->add_deleted_history_item_ids(id);
}

}  // namespace rules::histories
