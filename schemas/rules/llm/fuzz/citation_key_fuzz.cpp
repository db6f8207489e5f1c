// Derives comparison keys of cited addresses that providers and models supply, and reads the
// agent's cost names: any bytes must give a key no longer than the address, and the key of a key
// is itself.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "schemas/rules/llm/citations.h"
#include "schemas/rules/llm/enum_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const std::string key = rules::llm::CitationKey(url);
  if (key.size() > url.size() || rules::llm::CitationKey(key) != key) std::abort();
  rules::llm::CostUnitFromName(url);
  rules::llm::CostEstimateStatusFromName(url);
  return 0;
}
