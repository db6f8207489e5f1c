#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "llm/v1/llm_types.pb.h"

namespace rules::llm {

// The form in which two cited addresses are compared: the scheme and the host lower-cased and
// the fragment dropped; everything else (user information, port, path, query) as written.
std::string CitationKey(std::string_view url);

// The citations (any range of `llm.v1.Citation`) in order, keeping only the first of those whose
// addresses compare equal.
template <typename Citations>
std::vector<::llm::v1::Citation> DistinctCitations(const Citations& citations) {
  std::vector<::llm::v1::Citation> distinct;
  std::unordered_set<std::string> seen;
  for (const ::llm::v1::Citation& citation : citations) {
    if (seen.insert(CitationKey(citation.url())).second) distinct.push_back(citation);
  }
  return distinct;
}

}  // namespace rules::llm
