#pragma once

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::crash {

// Recent states of the app that a crash report carries ("appStates"): for each enabled domain
// (at most four), its last eight transitions, oldest first. Transitions are reported on one
// thread (the main thread) and read by the fatal-signal handler on any thread without locks:
// each entry is a preformatted JSON object guarded by a sequence number, so a report never
// carries a half-written entry.

// The domains whose transitions are kept; transitions of other domains are dropped. Adds to the
// enabled set (up to four domains in all).
void EnableStateReportingDomains(const std::set<std::string>& domains);

// Reports transitions of one domain.
class StateReporter {
 public:
  explicit StateReporter(std::string domain) : domain_(std::move(domain)) {}

  const std::string& domain() const { return domain_; }

  // Records a transition to `state` with its metadata (key, value), at `at`. States and values
  // are cut to 256 bytes.
  void ReportTransition(
      std::string_view state, const std::vector<std::pair<std::string, std::string>>& metadata = {},
      std::chrono::system_clock::time_point at = std::chrono::system_clock::now());

 private:
  std::string domain_;
};

// The recorded transitions as the crash report writes them: a JSON object from domain to an
// array of {"state", "at", "metadata"} objects. For tests and for the handler.
std::string AppStatesJSON();
// Forgets every domain and transition (tests).
void ResetAppStatesForTest();

}  // namespace platform::crash
