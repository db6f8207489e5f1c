#pragma once

#include <string_view>

#include "base/error.h"
#include "virir/internal/entities/json.h"

// JSON that the agent reads from the desktop app (the launch payload and credential answers),
// decoded leniently with the agent's shared record decoder (entities/json.h): keys match exactly
// or without regard to letter case, unknown keys are ignored, null leaves a value empty, a
// value of the wrong type is an error. What this adds is the reading of the text itself: a key
// that appears twice is kept twice, in order, so that it is decoded again over the earlier value
// (a repeated record is merged, not replaced); bytes that are not UTF-8 read as U+FFFD; text after
// the value other than white space is an error; and nesting is capped while reading.
namespace config::json {

// The deepest nesting of arrays and objects a document may have. The deepest record read here
// nests four levels (an answer's "googleWorkspace" > "accounts" > account > "scopes"); the rest
// leaves room for keys that newer desktop apps add.
inline constexpr int kMaxDepth = 32;

// Reads one JSON value, keeping repeated keys. Never recurses: the parser keeps its own stack.
base::Result<entities::json::Document> Parse(std::string_view text);

// Reads the JSON value `text` into the record `value`.
template <typename T>
base::Result<void> Unmarshal(std::string_view text, T& value) {
  base::Result<entities::json::Document> document = Parse(text);
  if (!document) return std::unexpected(document.error());
  return entities::json::Decode(*document, value, "");
}

}  // namespace config::json
