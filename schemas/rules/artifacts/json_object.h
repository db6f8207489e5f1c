#pragma once

#include <string_view>

// JSON checks for page data, without building the document: one pass, no recursion, so any
// nesting depth and size costs time linear in the input.
namespace rules::artifacts {

// True when `text` is one JSON object (RFC 8259) in valid UTF-8, with white space around it
// allowed.
bool IsJsonObject(std::string_view text);

}  // namespace rules::artifacts
