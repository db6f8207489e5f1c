#include "virir/internal/agents/transcript/fingerprints.h"

#include <fmt/format.h>

#include "virir/internal/entities/json.h"

namespace transcript {

std::string sessionHistoryItemFingerprint(const entities::SessionHistoryItem& item) {
  base::Result<std::string> encoded = entities::json::Marshal(item);
  if (encoded) return *std::move(encoded);
  base::Result<std::string> time = entities::FormatRfc3339(item.EventTime);
  return fmt::format("entities.SessionHistoryItem{{ID:{} EventTime:{} Type:{} Details:{}}}",
                     item.ID, time ? *time : std::string(), item.Type, encoded.error().message());
}

std::vector<std::string> historyFingerprints(
    const std::vector<entities::SessionHistoryItem>& items) {
  std::vector<std::string> fingerprints;
  fingerprints.reserve(items.size());
  for (const auto& item : items) fingerprints.push_back(sessionHistoryItemFingerprint(item));
  return fingerprints;
}

Fingerprints FingerprintMap(const std::vector<entities::SessionHistoryItem>& items,
                            const std::vector<std::string>& fingerprints) {
  Fingerprints map;
  for (std::size_t i = 0; i < items.size(); ++i) map[items[i].ID] = fingerprints[i];
  return map;
}

namespace {
bool StoredUnchanged(const Fingerprints& persisted, const std::string& id,
                     const std::string& fingerprint) {
  auto it = persisted.find(id);
  return it != persisted.end() && it->second == fingerprint;
}
}  // namespace

std::size_t CatchUpTailStart(const std::vector<entities::SessionHistoryItem>& items,
                             const std::vector<std::string>& fingerprints,
                             const Fingerprints& persisted) {
  std::size_t budget = kTailBudgetBytes;
  std::size_t start = items.size();
  while (start > 0) {
    const std::size_t i = start - 1;
    const std::size_t held = items.size() - start;
    if (fingerprints[i].size() > budget) break;
    if (held >= kTailMinItems && StoredUnchanged(persisted, items[i].ID, fingerprints[i])) break;
    budget -= fingerprints[i].size();
    start = i;
  }
  return start;
}

std::vector<entities::SessionHistoryItem> ChangedItems(
    const std::vector<entities::SessionHistoryItem>& items,
    const std::vector<std::string>& fingerprints, const Fingerprints& sent) {
  std::vector<entities::SessionHistoryItem> changed;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (!StoredUnchanged(sent, items[i].ID, fingerprints[i])) changed.push_back(items[i]);
  }
  return changed;
}

std::vector<entities::SessionHistoryItemRef> HistoryRefs(
    const std::vector<entities::SessionHistoryItem>& items) {
  std::vector<entities::SessionHistoryItemRef> refs;
  refs.reserve(items.size());
  for (const auto& item : items) refs.push_back({item.ID, item.EventTime});
  return refs;
}

HistoryUpdatePayload ChooseUpdateItems(const std::vector<entities::SessionHistoryItem>& items,
                                       const Fingerprints& sent, const Fingerprints& persisted,
                                       bool catch_up) {
  HistoryUpdatePayload payload;
  payload.refs = HistoryRefs(items);
  std::vector<std::string> fingerprints = historyFingerprints(items);
  if (catch_up) {
    std::size_t start = CatchUpTailStart(items, fingerprints, persisted);
    payload.items.assign(items.begin() + static_cast<std::ptrdiff_t>(start), items.end());
  } else {
    payload.items = ChangedItems(items, fingerprints, sent);
  }
  payload.fingerprints = FingerprintMap(items, fingerprints);
  return payload;
}

}  // namespace transcript
