#pragma once

#include <atomic>
#include <functional>
#include <string_view>

namespace threadcontent {

// Takes one whole warning line, final line feed included.
using WarningSink = std::function<void(std::string_view line)>;

// Writes the line to standard error in a single write.
void WriteToStandardError(std::string_view line);

// Lets a warning out a single time, however many failures race for it.
class OnceGuard {
 public:
  // True for the first caller only.
  bool First() { return !done_.exchange(true); }

 private:
  std::atomic<bool> done_{false};
};

// The guard of warnings that appear once per process.
OnceGuard& ProcessGuard();

}  // namespace threadcontent
