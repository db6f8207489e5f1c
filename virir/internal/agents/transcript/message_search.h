#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "virir/internal/entities/content.h"
#include "virir/internal/entities/history.h"

// Search over the recent messages of a session's transcript.
namespace transcript {

// The longest query a search may carry, in bytes; longer ones are not answered.
inline constexpr std::size_t kMaxSearchQueryBytes = 256;
// How many of the newest message texts a search looks at.
inline constexpr std::size_t kSearchedMessageTexts = 50;

// Appends the parts that are not blank, joined by "\n", as one text; nothing when all are blank.
void appendText(std::vector<std::string>& texts, const std::vector<std::string_view>& parts);

// Appends one text per message of `items` (model replies, questions, answers, user messages,
// members of activity groups), in transcript order.
void appendMessageTexts(std::vector<std::string>& texts,
                        const std::vector<entities::SessionHistoryItem>& items);

// Whether one of the newest kSearchedMessageTexts message texts holds every term of `query`,
// regardless of case and accents. A query without terms matches nothing.
bool matchesRecentMessages(const std::vector<entities::SessionHistoryItem>& items,
                           std::string_view query);

}  // namespace transcript
