#include "virir/internal/agents/transcript/detail_page.h"

namespace transcript {

std::size_t PageSize(std::uint32_t limit) {
  if (limit == 0) return kDefaultPageSize;
  if (limit > kMaxPageSize) return kMaxPageSize;
  return limit;
}

PageCut detailPage(const std::vector<entities::SessionHistoryItem>& items,
                   const std::vector<std::string>& fingerprints, const Fingerprints& persisted,
                   std::size_t end, std::size_t page_size) {
  auto stored_unchanged = [&](std::size_t i) {
    auto it = persisted.find(items[i].ID);
    return it != persisted.end() && it->second == fingerprints[i];
  };
  PageCut cut;
  cut.end = end;
  cut.start = end;
  std::size_t budget = kTailBudgetBytes;
  while (cut.start > 0) {
    const std::size_t i = cut.start - 1;
    const std::size_t held = end - cut.start;
    const std::size_t size = fingerprints[i].size();
    if (held > 0) {
      if (size > budget) break;
      if (held >= page_size && stored_unchanged(i)) break;
    }
    budget = size > budget ? 0 : budget - size;
    cut.start = i;
  }
  cut.older_saved = true;
  for (std::size_t i = 0; i < cut.start; ++i) {
    if (!stored_unchanged(i)) {
      cut.older_saved = false;
      break;
    }
  }
  if (cut.older_saved && cut.start > 0 && cut.start < cut.end &&
      !persisted.contains(items[cut.start].ID)) {
    --cut.start;
  }
  return cut;
}

}  // namespace transcript
