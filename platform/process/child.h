#pragma once

// A long-lived child program the caller talks to over pipes (the coding CLIs in stream mode,
// app servers speaking JSON lines): an argument list, an explicit environment, its own process
// group, standard input and output as pipes, standard error dropped or kept in a bounded
// buffer for error texts. Stopped with a signal to its group, then SIGKILL.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace platform::process {

struct ChildOptions {
  // The program (absolute, or looked up in PATH when it holds no "/") and its arguments.
  std::vector<std::string> argv;
  std::string working_dir;
  // The child's whole environment as "NAME=value"; none: the caller's environment.
  std::optional<std::vector<std::string>> env;
  // Keep at most this many bytes of the end of standard error (0: drop it).
  std::size_t stderr_keep = 0;
};

class Child {
 public:
  // Starts the program as the leader of a new process group. "start <program>: <errno text>".
  static base::Result<std::unique_ptr<Child>> Start(const ChildOptions& options);

  // Kills the group (SIGKILL) if it still runs and reaps the child.
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const;

  // Writes all of `bytes` to standard input; blocks while the pipe is full. Fails once the
  // child's input is closed or it has gone ("write to <program>: Broken pipe").
  base::Result<void> Write(std::string_view bytes);
  void CloseInput();

  // Reads the next bytes of standard output; 0 at its end. Blocks until bytes arrive, the
  // output ends or Kill/the destructor ends it.
  base::Result<std::size_t> Read(std::span<char> buffer);

  // Sends `signal` to the whole group (no-op once reaped).
  void Signal(int signal);
  // SIGKILL to the group; unblocks readers and writers.
  void Kill();
  // Sends `signal` to the group, waits up to `grace` for the child to end, then kills the
  // group; returns once reaped.
  void Stop(int signal, std::chrono::milliseconds grace);

  // Waits for the child to end and returns its status (exit code, or minus the signal). Safe to
  // call from several threads and more than once.
  int Wait();
  // The status when the child has ended; none while it runs.
  std::optional<int> TryWait();

  // The kept end of standard error, trimmed.
  std::string StderrTail() const;

  struct Impl;

 private:
  explicit Child(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The caller's environment minus the variables named in `names`, the ones starting with any of
// `prefixes` (each keeps the names in `keep`).
std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names,
                                            const std::vector<std::string>& prefixes,
                                            const std::vector<std::string>& keep = {});

}  // namespace platform::process
