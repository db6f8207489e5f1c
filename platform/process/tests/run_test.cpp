#include "platform/process/run.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace platform::process {
namespace {

RunOptions Command(std::vector<std::string> argv) {
  RunOptions options;
  options.argv = std::move(argv);
  return options;
}

// The status of our child `pid` once it ended (orphans come back to this process through the
// subreaper setting), or -1 after a generous bound.
int WaitEnded(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TEST(RunTest, PassesArgumentsVerbatimAndReportsTheStatus) {
  base::Result<RunResult> run = process::Run(
      base::Context(),
      Command({"sh", "-c", "printf '%s|' \"$@\"; exit 3", "sh", "$(id)", "a b", ";rm -rf /"}));
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->output, "$(id)|a b|;rm -rf /|");
  EXPECT_EQ(run->status, 3);
  EXPECT_FALSE(run->Succeeded());

  base::Result<RunResult> missing =
      process::Run(base::Context(), Command({"/nonexistent/program"}));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "start /nonexistent/program: no such file or directory");
}

TEST(RunTest, AGivenEnvironmentIsTheChildsWholeEnvironment) {
  RunOptions options = Command({"/usr/bin/env"});
  options.env = std::vector<std::string>{"ONLY=this", "AND=that"};
  options.unset_env = {"ONLY"};  // not consulted with a whole environment
  base::Result<RunResult> run = process::Run(base::Context(), options);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->output, "ONLY=this\nAND=that\n");
}

TEST(RunTest, KeepsAtMostTheOutputBound) {
  RunOptions options = Command({"head", "-c", "100000", "/dev/zero"});
  options.max_output = 1000;
  base::Result<RunResult> run = process::Run(base::Context(), options);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->output.size(), 1000u);
  EXPECT_TRUE(run->output_cut);
  EXPECT_TRUE(run->Succeeded());
}

TEST(RunTest, TimeLimitKillsTheWholeGroup) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  // 30 s of the scaled clock pass in 30 ms.
  base::Context ctx(std::make_shared<base::ScaledClock>(1000.0));
  RunOptions options = Command({"sh", "-c", "sleep 120 & echo $!; sleep 120"});
  options.time_limit = std::chrono::seconds(30);
  base::Result<RunResult> run = process::Run(ctx, options);
  ASSERT_FALSE(run);
  EXPECT_TRUE(run.error().Is(kTimedOut));
  EXPECT_EQ(run.error().message(), "sh timed out after 30s");
  // The background sleeper was killed with the group and comes back to us to be reaped.
  int status = 0;
  const pid_t orphan = ::waitpid(-1, &status, 0);
  ASSERT_GT(orphan, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(RunTest, ALeftoverBackgroundChildNeitherHoldsTheRunNorSurvives) {
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const auto started = std::chrono::steady_clock::now();
  RunOptions options = Command({"sh", "-c", "sleep 120 & echo $!"});
  options.time_limit = std::chrono::seconds(100);
  base::Result<RunResult> run = process::Run(base::Context(), options);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
  const int status = WaitEnded(std::stoi(run->output));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(RunTest, CancellationEndsTheRunWithTheContextsError) {
  auto [ctx, cancel] = base::Context().WithCancel();
  std::thread canceller([cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel();
  });
  base::Result<RunResult> run = process::Run(ctx, Command({"sleep", "120"}));
  canceller.join();
  ASSERT_FALSE(run);
  EXPECT_TRUE(run.error().Is(base::kCanceled));
}

}  // namespace
}  // namespace platform::process
