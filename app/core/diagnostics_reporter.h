#pragma once

namespace core {

class Dependencies;

// Crash and exception records written on failure and sent to the server later. Main thread.
class DiagnosticsReporter {
 public:
  DiagnosticsReporter();
  ~DiagnosticsReporter();

  // Once: installs the failure handlers.
  void start(Dependencies& dependencies);
  // Sends the stored reports while signed in.
  void sendPendingReports();
};

}  // namespace core
