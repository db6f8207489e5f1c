#pragma once

// Running a short-lived child program to its end: an argument list (never a shell line made
// from outside text), bounded standard output, a time limit, and its own process group, which
// is killed with SIGKILL when the time limit or the caller's context ends first.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/context.h"
#include "base/error.h"

namespace platform::process {

// The most standard output a run keeps unless its options say otherwise; the rest is read and
// dropped.
inline constexpr std::size_t kDefaultMaxOutput = 1 << 20;

// The time limit of a run unless its options say otherwise.
inline constexpr base::Clock::Duration kDefaultTimeLimit = std::chrono::seconds(30);

// How often a run checks its context and time limit while the child keeps quiet.
inline constexpr std::chrono::milliseconds kPollInterval{20};

// The error kind of a run ended by its time limit.
inline constexpr base::ErrorKind kTimedOut{"timed out"};

struct RunOptions {
  // The program and its arguments; a program name without "/" is looked up in PATH.
  std::vector<std::string> argv;
  // The working folder; empty: the caller's.
  std::string working_dir;
  // Variables removed from the caller's environment for the child (secrets it does not need).
  std::vector<std::string> unset_env;
  // Also removed: every variable whose name ends with one of these ("_API_KEY").
  std::vector<std::string> unset_env_suffixes;
  // The child's whole environment as "NAME=value"; when set, the two lists above are not
  // consulted.
  std::optional<std::vector<std::string>> env;
  std::size_t max_output = kDefaultMaxOutput;
  // Read on the context's clock.
  base::Clock::Duration time_limit = kDefaultTimeLimit;
};

struct RunResult {
  // The exit status, or minus the number of the signal that ended the child.
  int status = 0;
  // Standard output, at most `max_output` bytes of it.
  std::string output;
  // Whether standard output held more than `max_output` bytes.
  bool output_cut = false;

  bool Succeeded() const { return status == 0; }
};

// Runs the program with standard input from /dev/null and standard error dropped, as the
// leader of a new process group, SIGPIPE at its default and no signal blocked. Returns once the
// child has ended and been reaped; whatever else of its group is still running then is killed.
// Errors: "start <program>: <errno text>", "<program> timed out after <limit>" (kTimedOut) and
// the context's error, each after the group was killed and the child reaped.
base::Result<RunResult> Run(const base::Context& ctx, const RunOptions& options);

}  // namespace platform::process
