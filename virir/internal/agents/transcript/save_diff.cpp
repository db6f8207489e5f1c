#include "virir/internal/agents/transcript/save_diff.h"

namespace transcript {

SaveDiff ComputeSaveDiff(const std::vector<entities::SessionHistoryItem>& items,
                         const Fingerprints& persisted) {
  SaveDiff diff;
  diff.refs = HistoryRefs(items);
  std::vector<std::string> fingerprints = historyFingerprints(items);
  diff.changed = ChangedItems(items, fingerprints, persisted);
  diff.saved = FingerprintMap(items, fingerprints);
  for (const auto& [id, fingerprint] : persisted) {
    if (!diff.saved.contains(id)) diff.removed.push_back(id);
  }
  return diff;
}

bool ShowsUserInvolvement(const std::vector<entities::SessionHistoryItem>& items) {
  for (const auto& item : items) {
    if (std::holds_alternative<entities::SessionHistoryItemUserMessage>(item.Details)) return true;
    const auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&item.Details);
    if (input == nullptr) continue;
    if (input->InputIntent != nullptr) return true;
    if (input->NeedInputIntent != nullptr &&
        (input->NeedInputIntent->Type == entities::NeedUserFeedbackType::kVirirAsk ||
         input->NeedInputIntent->Type == entities::NeedUserFeedbackType::kVirirConversation)) {
      return true;
    }
  }
  return false;
}

}  // namespace transcript
