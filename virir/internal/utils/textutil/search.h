#pragma once

#include <string>
#include <string_view>
#include <vector>

// Search over text where letter case and accents do not matter.
namespace textutil {

// The text in its search form: Unicode case folding, then compatibility decomposition (NFKD),
// then every nonspacing mark (category Mn) removed. Invalid UTF-8 is read with U+FFFD in place
// of the bad bytes.
std::string foldSearchText(std::string_view text);

// The folded query split at Unicode white space; empty pieces are dropped.
std::vector<std::string> SearchTerms(std::string_view query);

// False for no terms; otherwise whether every term occurs in the folded text as a substring
// (order and position free).
bool MatchesSearchTerms(std::string_view text, const std::vector<std::string>& terms);

}  // namespace textutil
