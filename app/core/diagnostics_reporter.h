#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "app/core/background.h"
#include "app/core/diagnostics_store.h"
#include "app/core/diagnostics_upload.h"
#include "schemas/rules/diagnostics/report_request.h"

namespace core {

class Dependencies;
class MainQueue;

// Crash reports and uncaught-exception records, written when the app fails and sent to the
// server later, while a user is signed in. One per process, owned by the program and reached
// through `Dependencies::diagnostics`. Main thread, except `storePayload`.
//
// The files live in the diagnostics folder, applicationSupport/"Diagnostics" (DiagnosticsStore):
// the failure handlers (platform/crash) write "exception-<pid>.json" for an uncaught exception
// and "<id>.report.json" for a fatal signal; earlier runs' files wait there until uploaded,
// pruned or refused.
class DiagnosticsReporter {
 public:
  struct Options {
    // The installation id of product analytics, read when a run starts ("" when absent).
    std::function<std::string()> installationID;
    // The app's version, carried in crash reports.
    std::string appVersion;
    // The state-reporting domains the crash reports carry, and the app-state reporting that
    // reports them, created once at start and kept for the life of the process (absent where
    // there are no windows).
    std::set<std::string> stateReportingDomains;
    std::function<std::shared_ptr<void>()> makeAppState;
    // Installs the process-wide failure handlers at start. Tests that run the reporter inside
    // the test process leave them out.
    bool installHandlers = true;
  };

  DiagnosticsReporter() : DiagnosticsReporter(Options()) {}
  explicit DiagnosticsReporter(Options options);
  ~DiagnosticsReporter();

  DiagnosticsReporter(const DiagnosticsReporter&) = delete;
  DiagnosticsReporter& operator=(const DiagnosticsReporter&) = delete;

  // Once: keeps `dependencies`, creates the folder, installs the failure handlers, enables the
  // state-reporting domains and creates the app-state reporting, then sends pending reports.
  // Later calls change nothing.
  void start(Dependencies& dependencies);

  // Starts an upload run unless one is running or no user is signed in (the app context is not
  // in its `main` state, or there is no API client). A request while a run is in progress is
  // dropped; a report stored meanwhile goes with a later run.
  void sendPendingReports();

  // Any thread: stores a report as "<new id>.<kind>.json" in one step (a failure is ignored),
  // then asks the main thread to send pending reports. Before start, nothing is stored.
  void storePayload(std::string data, rules::diagnostics::ReportForm kind);

  bool started() const { return dependencies_ != nullptr; }
  bool sending() const { return sending_; }
  // The folder, once started.
  const std::optional<DiagnosticsStore>& store() const { return store_; }

  // Called on the main thread when an upload run ends.
  std::function<void(const DiagnosticsUploadResult&)> onRunEnded;

 private:
  bool signedIn() const;

  Options options_;
  Dependencies* dependencies_ = nullptr;
  std::optional<DiagnosticsStore> store_;
  std::shared_ptr<void> app_state_;
  bool sending_ = false;
  std::unique_ptr<Background> background_;

  // What storePayload (any thread) needs, set once by start.
  struct Shared {
    std::mutex mutex;
    std::optional<DiagnosticsStore> store;
    MainQueue* main = nullptr;
    // Cleared on the main thread when the reporter goes.
    bool alive = true;
  };
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

}  // namespace core
