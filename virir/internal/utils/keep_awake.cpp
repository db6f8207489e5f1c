#include "virir/internal/utils/keep_awake.h"

#include <mutex>
#include <vector>

#include "base/text.h"
#include "platform/keepawake/inhibit.h"

namespace utils {

namespace {

// The locks taken, open until the process exits.
std::mutex held_mu;
std::vector<base::posix::UniqueFd>& HeldLocks() {
  static auto* held = new std::vector<base::posix::UniqueFd>();  // never destroyed: held to exit
  return *held;
}

}  // namespace

SleepInhibitor LogindInhibitor() {
  return [] {
    platform::keepawake::InhibitRequest request;
    request.who = kKeepAwakeWho;
    request.why = kKeepAwakeWhy;
    return platform::keepawake::Inhibit(request);
  };
}

void KeepSystemAwake(const SleepInhibitor& inhibitor, std::FILE* errors) {
  base::Result<base::posix::UniqueFd> lock = inhibitor();
  if (!lock) {
    base::WriteOutputLine(errors, "Keep system awake failed: " + lock.error().message());
    return;
  }
  std::lock_guard guard(held_mu);
  HeldLocks().push_back(std::move(*lock));
}

void KeepSystemAwake() { KeepSystemAwake(LogindInhibitor(), stderr); }

}  // namespace utils
