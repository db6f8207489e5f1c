#include "virir/cli/threadcontent/warnings.h"

#include <unistd.h>

namespace threadcontent {

void WriteToStandardError(std::string_view line) {
  (void)!::write(STDERR_FILENO, line.data(), line.size());
}

OnceGuard& ProcessGuard() {
  static OnceGuard guard;
  return guard;
}

}  // namespace threadcontent
