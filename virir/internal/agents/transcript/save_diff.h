#pragma once

#include <string>
#include <vector>

#include "virir/internal/agents/transcript/fingerprints.h"
#include "virir/internal/entities/history.h"

// What a save of the transcript sends: everything since the last successful save.
namespace transcript {

struct SaveDiff {
  std::vector<entities::SessionHistoryItemRef> refs;  // every item, in order
  std::vector<entities::SessionHistoryItem> changed;  // new or changed since `persisted`
  std::vector<std::string> removed;                   // ids `persisted` has and the list lost
  Fingerprints saved;                                 // the saved map once the save succeeds
};

SaveDiff ComputeSaveDiff(const std::vector<entities::SessionHistoryItem>& items,
                         const Fingerprints& persisted);

// Whether a top-level item shows the user's involvement: an answered question, a question the
// agent asks or converses with (types 2 and 3), or a user message. A history that was never
// saved is saved only then.
bool ShowsUserInvolvement(const std::vector<entities::SessionHistoryItem>& items);

}  // namespace transcript
