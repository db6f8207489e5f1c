#pragma once

#include <filesystem>
#include <string>

namespace platform::crash {

// Where and how the process records its own failures. The folder must exist; nothing is
// created or checked at the moment of a failure.
struct Options {
  // The diagnostics folder: "exception-<pid>.json" records and "<id>.report.json" reports.
  std::filesystem::path folder;
  // The id of the report a fatal signal writes: an upper-case UUID, fresh per process.
  std::string report_id;
  // Carried in the report's "environment".
  std::string app_version;
};

// Installs the process's failure handlers, once per process; later calls change nothing and
// return false.
//
// - std::set_terminate: an uncaught exception writes "exception-<pid>.json" in the folder (a
//   JSON object with "pid", "name" (the exception's type), "reason" (what() of a
//   std::exception, else "") and "raisedAt" (seconds since 2001-01-01 UTC)), replacing an older
//   record of that pid, then calls the handler that was installed before.
// - SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP (on an alternate stack for the calling
//   thread): the handler writes "<report_id>.report.json" (first as
//   "<report_id>.report.json.partial", then renamed, so a reader sees a whole report or none)
//   with only async-signal-safe calls: "crashDiagnostic" (the signal, its code, the faulting
//   address, the thread and up to 64 frames of the stack with the binary each lies in),
//   "environment" ("pid", process name, version, system, architecture), "timestamp" (ISO 8601)
//   and "appStates" (the recent transitions of the enabled state-reporting domains). Then it
//   restores the default action and raises the signal again, so the process dies as it would
//   have.
bool Install(const Options& options);

// What Install writes for an exception, for tests: the record file's text.
std::string ExceptionRecordJSON(int pid, const std::string& name, const std::string& reason,
                                double raised_at_since_2001);

}  // namespace platform::crash
