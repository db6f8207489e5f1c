#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "histories/v1/histories_api.pb.h"

namespace rules::histories {

// What one save of a workflow session's history carries.
struct WorkflowSave {
  std::uint64_t base_revision = 0;  // the revision of the last accepted save
  std::uint64_t revision = 0;       // always base_revision + 1
  // The id and event time of every item the history now holds, in order.
  std::vector<::pubsub::v1::SessionHistoryItemRef> refs;
  // Only the items that are new or changed since the last accepted save, in history order.
  std::vector<::pubsub::v1::SessionHistoryItem> changed_items;
  // Ids that the last accepted save held and the history no longer holds.
  std::vector<std::string> deleted_item_ids;
  // The item fingerprints as they stand once this save is accepted.
  std::unordered_map<std::string, std::string> fingerprints;
  std::vector<std::string> item_ids;
};

// The revision and item fingerprints of a workflow session's history as the server last
// accepted them. A failed save changes nothing here, so the next save carries the same base
// revision and every item changed since the last accepted save.
class WorkflowSaveTracker {
 public:
  // A history that was never saved: the first save has base revision 0 and creates it.
  WorkflowSaveTracker() = default;

  // A resumed session: the `revision` read with GetHistory and the items read with
  // GetHistoryStepOutputs (opened, when sealed).
  static WorkflowSaveTracker Resumed(std::uint64_t revision,
                                     std::span<const ::pubsub::v1::SessionHistoryItem> items);

  std::uint64_t stored_revision() const { return stored_revision_; }

  // The save of the history's whole item list, in order.
  WorkflowSave Prepare(std::span<const ::pubsub::v1::SessionHistoryItem> items) const;

  // Records an accepted save. Fails, changing nothing, for a save prepared from another
  // revision than the stored one.
  base::Result<void> Accept(const WorkflowSave& save);

 private:
  std::uint64_t stored_revision_ = 0;
  std::unordered_map<std::string, std::string> fingerprints_;
  std::vector<std::string> item_ids_;
};

// Puts a save's revisions, item order, changed items and deleted ids into `request`; the
// caller adds the session's fields and seals the items of a sealed history.
void FillUpsert(const WorkflowSave& save, ::histories::v1::UpsertHistoryRequest* request);

}  // namespace rules::histories
