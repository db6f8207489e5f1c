#pragma once

#include <string_view>

namespace shell {

// Writes one diagnostic line of the app to standard output, flushed at once (the app's
// diagnostic lines go there; secrets never do).
void LogLine(std::string_view line);

}  // namespace shell
