#pragma once

#include <string_view>

// JSON checks for page data, without building the document.
namespace rules::artifacts {

// True when `text` is one JSON object (RFC 8259) in valid UTF-8, with white space around it
// allowed. Checking takes time linear in the input and no stack for nesting, whatever its depth.
bool IsJsonObject(std::string_view text);

}  // namespace rules::artifacts
