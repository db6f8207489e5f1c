#include "app/shell/log.h"

#include <cstdio>

namespace shell {

void LogLine(std::string_view line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace shell
