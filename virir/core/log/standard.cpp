#include "virir/core/log/standard.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <string>

#include "base/posix/io.h"
#include "base/posix/removed_at_exit.h"
#include "base/text.h"

namespace core::log {

namespace {

std::string Line(std::string_view text) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  const size_t n = std::strftime(stamp, sizeof(stamp), "%Y/%m/%d %H:%M:%S ", &local);
  // The texts often carry a server's words, and standard error is read together with standard
  // output, the credential channel: each entry stays one safe line.
  if (text.ends_with('\n')) text.remove_suffix(1);
  std::string line(stamp, n);
  line.append(base::PrintableLine(text));
  line.push_back('\n');
  return line;
}

}  // namespace

void Print(std::string_view text) { base::posix::WriteAll(STDERR_FILENO, Line(text)); }

void PrintFatal(std::string_view text) {
  Print(text);
  // Whatever else is skipped, no secret handed over through a file outlives the process.
  base::posix::RemoveFilesAtExit();
  std::_Exit(1);
}

}  // namespace core::log
