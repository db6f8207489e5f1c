#include "schemas/rules/artifacts/json_object.h"

#include <nlohmann/json.hpp>

namespace rules::artifacts {

bool IsJsonObject(std::string_view text) {
  // The parser takes a zero byte for the end of its input, so text after one would go unread;
  // JSON has no place for that byte outside strings, and inside them it must be escaped. A
  // leading byte-order mark, which the parser skips, is no JSON white space either.
  if (text.find('\0') != std::string_view::npos) return false;
  const std::size_t first = text.find_first_not_of(" \t\n\r");
  if (first == std::string_view::npos || text[first] != '{') return false;
  // accept() parses without building values and keeps its nesting on the heap.
  return nlohmann::json::accept(text);
}

}  // namespace rules::artifacts
