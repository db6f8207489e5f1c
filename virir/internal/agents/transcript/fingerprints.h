#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "virir/internal/entities/history.h"

// Fingerprints of history items and the choices made with them: which items a history update
// carries and how far back a catch-up reaches.
namespace transcript {

// Item id to fingerprint.
using Fingerprints = std::map<std::string, std::string, std::less<>>;

// Bytes of fingerprints a catch-up tail or a detail page carries at most.
inline constexpr std::size_t kTailBudgetBytes = 262'144;
// Items a catch-up tail holds before it may stop at an item stored unchanged.
inline constexpr std::size_t kTailMinItems = 30;

// An item's JSON form (equal bytes for equal items); an item that cannot be encoded gives its
// printed form with type and field names.
std::string sessionHistoryItemFingerprint(const entities::SessionHistoryItem& item);

// The fingerprints of `items`, in list order.
std::vector<std::string> historyFingerprints(
    const std::vector<entities::SessionHistoryItem>& items);

// Item id to fingerprint for every item.
Fingerprints FingerprintMap(const std::vector<entities::SessionHistoryItem>& items,
                            const std::vector<std::string>& fingerprints);

// The start index of the catch-up tail: walking from the newest item, an item stops the tail
// when its fingerprint is longer than the budget left, or when the tail holds kTailMinItems or
// more and the item is stored unchanged (equal to its entry in `persisted`).
std::size_t CatchUpTailStart(const std::vector<entities::SessionHistoryItem>& items,
                             const std::vector<std::string>& fingerprints,
                             const Fingerprints& persisted);

// The items whose fingerprint differs from their entry in `sent` (no entry counts as changed),
// in list order.
std::vector<entities::SessionHistoryItem> ChangedItems(
    const std::vector<entities::SessionHistoryItem>& items,
    const std::vector<std::string>& fingerprints, const Fingerprints& sent);

// One ref (id and time) per item, in list order.
std::vector<entities::SessionHistoryItemRef> HistoryRefs(
    const std::vector<entities::SessionHistoryItem>& items);

// What a history update carries of the transcript.
struct HistoryUpdatePayload {
  std::vector<entities::SessionHistoryItemRef> refs;
  std::vector<entities::SessionHistoryItem> items;  // the chosen items
  Fingerprints fingerprints;                        // of all items: the new sent map
};

// In catch-up mode the chosen items are the catch-up tail; otherwise the items changed since
// `sent`.
HistoryUpdatePayload ChooseUpdateItems(const std::vector<entities::SessionHistoryItem>& items,
                                       const Fingerprints& sent, const Fingerprints& persisted,
                                       bool catch_up);

}  // namespace transcript
