#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/posix/unique_fd.h"

namespace testkit {

// A real child process for tests that play its parent: its standard input is a pipe the test
// writes, a pseudo-terminal or /dev/null, and its standard output and error are captured
// separately. The child is killed and reaped when the object goes away.
class ChildProcess {
 public:
  enum class Input { kPipe, kTerminal, kDevNull };

  struct Options {
    std::vector<std::string> argv;
    // Added to (or replacing in) the test's own environment.
    std::map<std::string, std::string> env;
    // Removed from the environment.
    std::vector<std::string> unset_env;
    Input input = Input::kPipe;
  };

  explicit ChildProcess(Options options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }

  // Writes to the child's standard input (a pipe); false when that failed.
  bool Write(std::string_view bytes);
  // Closes the child's standard input.
  void CloseInput();

  // The next line the child wrote on standard output (without its newline), or none when the
  // output ended or `timeout` passed first.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

  // Reads the child's output until `done(standard error so far)` holds; false when the output
  // ended or `timeout` passed first.
  bool AwaitErrors(const std::function<bool(const std::string&)>& done,
                   std::chrono::milliseconds timeout);

  // Waits until the child catches `signal` (a handler of its own is installed for it, as
  // /proc/<pid>/status tells); false when `timeout` passed or the child ended first.
  bool AwaitCaught(int signal, std::chrono::milliseconds timeout);

  // Waits for the child to end, reading the rest of its output; the exit status, or -signal
  // when a signal ended it, or none when `timeout` passed.
  std::optional<int> Wait(std::chrono::milliseconds timeout);

  // What the child wrote so far that ReadLine did not take, and all of its standard error.
  const std::string& Output() const { return out_; }
  const std::string& Errors() const { return err_; }

 private:
  bool Pump(std::chrono::milliseconds timeout);

  pid_t pid_ = -1;
  base::posix::UniqueFd in_;
  base::posix::UniqueFd out_fd_;
  base::posix::UniqueFd err_fd_;
  base::posix::UniqueFd terminal_;
  std::string out_;
  std::string err_;
  std::optional<int> status_;
};

}  // namespace testkit
