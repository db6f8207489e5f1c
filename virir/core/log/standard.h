#pragma once

#include <string_view>

// The agent's plain diagnostic log: one line per entry on standard error, the local date and
// time, a blank, then the text ("2026/03/01 14:05:09 [media] could not upload ..."), made one
// safe line by base::PrintableLine (a final newline of the text is dropped first).
namespace core::log {

// Writes one line in a single write, so lines from several threads never mix.
void Print(std::string_view text);

// Writes the line, then ends the process with exit status 1 at once; clean-up that callers
// would run on their way out does not run, except that files in the charge of
// base::posix::FileRemovedAtExit are removed.
[[noreturn]] void PrintFatal(std::string_view text);

}  // namespace core::log
