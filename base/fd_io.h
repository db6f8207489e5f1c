#pragma once

#include <string_view>

namespace base {

// Writes all of `bytes` to `fd`, retrying after interruptions and short writes. Returns 0, or
// the errno of the write that failed.
int WriteAll(int fd, std::string_view bytes);

}  // namespace base
