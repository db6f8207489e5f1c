#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "virir/internal/agents/transcript/fingerprints.h"
#include "virir/internal/entities/history.h"

// How a page of a running session's transcript is cut for a device's detail view.
namespace transcript {

inline constexpr std::size_t kDefaultPageSize = 30;
inline constexpr std::size_t kMaxPageSize = 100;

// The page size a request's limit asks for: 0 means kDefaultPageSize, and anything above
// kMaxPageSize means kMaxPageSize.
std::size_t PageSize(std::uint32_t limit);

struct PageCut {
  std::size_t start = 0;
  std::size_t end = 0;
  bool older_saved = false;  // every item before `start` is stored unchanged
};

// Walks back from the item before `end` within kTailBudgetBytes: the first item always joins;
// a further one stops the page when its fingerprint is longer than the budget left, or when
// the page holds `page_size` items and the item is stored unchanged. When older items are all
// stored and the page's first item was never stored, the page reaches back one item more, so
// that it begins with an item the server knows.
PageCut detailPage(const std::vector<entities::SessionHistoryItem>& items,
                   const std::vector<std::string>& fingerprints, const Fingerprints& persisted,
                   std::size_t end, std::size_t page_size);

}  // namespace transcript
