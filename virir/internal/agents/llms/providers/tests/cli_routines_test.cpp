#include "virir/internal/agents/llms/providers/cli_routines.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/task_group.h"

namespace providers {
namespace {

using platform::process::Child;
using platform::process::ChildOptions;

constexpr auto kLongWait = std::chrono::seconds(30);

std::shared_ptr<Child> Start(std::vector<std::string> argv) {
  ChildOptions options;
  options.argv = std::move(argv);
  base::Result<std::unique_ptr<Child>> child = Child::Start(options);
  EXPECT_TRUE(child) << child.error().message();
  return child ? std::shared_ptr<Child>(std::move(*child)) : nullptr;
}

// A CLI process with its output reader running.
struct ReadProcess {
  explicit ReadProcess(std::vector<std::string> argv) : process(Start(std::move(argv))) {
    auto [ctx, cancel_ctx] = base::Context().WithCancel();
    cancel = cancel_ctx;
    tasks.Start([this, ctx = ctx](const base::Context&) {
      ReadCLIOutput(ctx, process, channels.frames, channels.done);
    });
  }

  // Every line until `frames` closes.
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    while (std::optional<std::string> line = channels.frames->Pop()) lines.push_back(*line);
    return lines;
  }

  std::shared_ptr<Child> process;
  CLIProcessChannels channels;
  std::function<void()> cancel;
  base::TaskGroup tasks;
};

TEST(CLIOutputReaderTest, HandsOverEveryLineThenClosesFramesAndDone) {
  ReadProcess cli({"sh", "-c", "printf 'one\\ntwo\\r\\n\\nlast'"});
  EXPECT_EQ(cli.Lines(), (std::vector<std::string>{"one", "two", "", "last"}));
  ASSERT_TRUE(cli.channels.done.WaitFor(kLongWait));
  // The process was waited for before `done`.
  EXPECT_EQ(cli.process->TryWait(), 0);
}

TEST(CLIOutputReaderTest, ALineOverTheLimitKillsTheProcess) {
  // A line of exactly the limit passes; one byte more ends the process, which would otherwise
  // sleep on.
  const std::string limit = std::to_string(kCLIMaxLine);
  const std::string over = std::to_string(kCLIMaxLine + 1);
  ReadProcess fits({"sh", "-c", "head -c " + limit + " /dev/zero; echo; echo next"});
  const std::vector<std::string> lines = fits.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kCLIMaxLine);
  EXPECT_EQ(lines[1], "next");

  ReadProcess too_long({"sh", "-c", "echo first; head -c " + over + " /dev/zero; echo; sleep 60"});
  EXPECT_EQ(too_long.Lines(), std::vector<std::string>{"first"});
  ASSERT_TRUE(too_long.channels.done.WaitFor(kLongWait));
  EXPECT_EQ(too_long.process->TryWait(), -SIGKILL);
}

TEST(CLIOutputReaderTest, CancelWhileFramesIsFullKillsWaitsAndClosesBoth) {
  ReadProcess cli({"yes", "line"});
  // Wait until the reader is held up by a full queue: the 16 lines are there.
  std::vector<std::string> taken;
  while (taken.empty()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (std::optional<std::string> line = cli.channels.frames->TryPop()) taken.push_back(*line);
  }
  cli.cancel();
  ASSERT_TRUE(cli.channels.done.WaitFor(kLongWait));
  EXPECT_TRUE(cli.channels.frames->Closed());
  EXPECT_EQ(cli.process->TryWait(), -SIGKILL);
  // What was queued is still there to drain, at most the queue's room.
  EXPECT_LE(cli.Lines().size(), kCLIFrames);
}

TEST(CLIOutputReaderTest, CancelWhileTheProcessIsSilentKillsIt) {
  ReadProcess cli({"sleep", "60"});
  cli.cancel();
  ASSERT_TRUE(cli.channels.done.WaitFor(kLongWait));
  EXPECT_TRUE(cli.Lines().empty());
  EXPECT_EQ(cli.process->TryWait(), -SIGKILL);
}

TEST(CLIInputWriterTest, WritesOneLineAndReportsTheWrite) {
  ReadProcess cat({"cat"});
  bool closed = false;
  base::Result<void> sent =
      SendCLIInput(base::Context(), cat.process, R"({"type":"user"})", [&] { closed = true; });
  ASSERT_TRUE(sent) << sent.error().message();
  EXPECT_FALSE(closed);
  EXPECT_EQ(cat.channels.frames->Pop(), R"({"type":"user"})");

  cat.process->Kill();
  ASSERT_TRUE(cat.channels.done.WaitFor(kLongWait));
  base::Result<void> late = SendCLIInput(base::Context(), cat.process, "{}", nullptr);
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "write to cat: broken pipe");
}

TEST(CLIInputWriterTest, AStuckWriteIsReleasedByTheTurnsContext) {
  // sleep never reads its input: a write larger than the pipe blocks until the process goes.
  std::shared_ptr<Child> process = Start({"sleep", "60"});
  ASSERT_TRUE(process);
  // 5 s of the scaled clock pass in 5 ms.
  base::Context turn = base::Context(std::make_shared<base::ScaledClock>(1000.0))
                           .WithTimeout(std::chrono::seconds(5));
  bool closed = false;
  base::Result<void> sent = SendCLIInput(turn, process, std::string(4 << 20, 'x'), [&] {
    closed = true;
    process->Kill();
  });
  ASSERT_FALSE(sent);
  EXPECT_TRUE(sent.error().Is(base::kDeadlineExceeded));
  EXPECT_TRUE(closed);
  EXPECT_EQ(process->Wait(), -SIGKILL);
}

TEST(FailedTurnCloserTest, ClosesOnlyATurnThatDidNotComplete) {
  int closes = 0;
  {
    FailedTurnCloser closer([&] { ++closes; });
  }
  EXPECT_EQ(closes, 1);
  {
    FailedTurnCloser closer([&] { ++closes; });
    closer.Complete();
  }
  EXPECT_EQ(closes, 1);
}

TEST(WorkerTemplatesTest, DrainKeepsTheProducerMovingAndWaiterReportsOnce) {
  entities::Queue<int> events(1);
  base::TaskGroup tasks;
  tasks.Start([&](const base::Context&) {
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(events.Push(i));
    events.Close();
  });
  DrainEvents(events);
  tasks.Wait();
  EXPECT_FALSE(events.TryPop());

  entities::Queue<base::Result<int>> report(1);
  WaitForPrompt<int>([] { return base::Result<int>(7); }, report);
  // A second report finds the slot taken and does not wait.
  WaitForPrompt<int>([] { return base::Result<int>(base::Fail("late")); }, report);
  std::optional<base::Result<int>> first = report.TryPop();
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(**first, 7);
  EXPECT_FALSE(report.TryPop());
}

}  // namespace
}  // namespace providers
