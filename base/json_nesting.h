#pragma once

#include <string_view>

namespace base {

// The deepest nesting of arrays and objects in the JSON text `text`, counted outside strings,
// without parsing it; counting stops once it passes `stop_above`. Checked before a document is
// parsed, so that no walk of the parsed value (encoding, copying, comparing) recurses deeper
// than a bound.
int JSONNestingDepth(std::string_view text, int stop_above);

}  // namespace base
