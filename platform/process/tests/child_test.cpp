#include "platform/process/child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testkit/scoped_env.h"

namespace platform::process {
namespace {

std::unique_ptr<Child> Started(ChildOptions options) {
  base::Result<std::unique_ptr<Child>> child = Child::Start(options);
  EXPECT_TRUE(child) << child.error().message();
  return child ? std::move(*child) : nullptr;
}

std::unique_ptr<Child> Started(std::vector<std::string> argv, std::size_t stderr_keep = 0) {
  ChildOptions options;
  options.argv = std::move(argv);
  options.stderr_keep = stderr_keep;
  return Started(options);
}

// Standard output to its end.
std::string ReadAll(Child& child) {
  std::string out;
  char buffer[1024];
  while (true) {
    base::Result<std::size_t> got = child.Read(buffer);
    EXPECT_TRUE(got) << got.error().message();
    if (!got || *got == 0) return out;
    out.append(buffer, *got);
  }
}

TEST(ChildTest, TalksOverPipesAndReportsTheStatus) {
  std::unique_ptr<Child> cat = Started({"cat"});
  ASSERT_TRUE(cat);
  ASSERT_TRUE(cat->Write("one\n"));
  ASSERT_TRUE(cat->Write("two\n"));
  cat->CloseInput();
  EXPECT_EQ(ReadAll(*cat), "one\ntwo\n");
  EXPECT_EQ(cat->Wait(), 0);
  EXPECT_EQ(cat->Wait(), 0);
  EXPECT_EQ(cat->TryWait(), 0);

  base::Result<void> late = cat->Write("three\n");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().message(), "write to cat: broken pipe");

  std::unique_ptr<Child> failing = Started({"sh", "-c", "exit 3"});
  ASSERT_TRUE(failing);
  EXPECT_EQ(failing->Wait(), 3);

  base::Result<std::unique_ptr<Child>> missing = Child::Start(ChildOptions{
      .argv = {"/nonexistent/program"}, .working_dir = {}, .env = {}, .stderr_keep = 0});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "start /nonexistent/program: no such file or directory");
  EXPECT_FALSE(Child::Start({}));
}

TEST(ChildTest, WritingToAChildThatEndedFailsWithoutSigpipe) {
  std::unique_ptr<Child> done = Started({"true"});
  ASSERT_TRUE(done);
  EXPECT_EQ(done->Wait(), 0);
  base::Result<void> write = done->Write(std::string(1 << 20, 'x'));
  ASSERT_FALSE(write);
  EXPECT_EQ(write.error().message(), "write to true: broken pipe");
}

TEST(ChildTest, KeepsTheTailOfStandardErrorAndTheGivenEnvironment) {
  ChildOptions options;
  options.argv = {"sh", "-c",
                  "printf 'start-%0100d-end  \\n' 0 >&2; printf '%s' \"$ONLY\"; exit 2"};
  options.env = std::vector<std::string>{"ONLY=given", "PATH=/usr/bin:/bin"};
  options.stderr_keep = 20;
  std::unique_ptr<Child> child = Started(options);
  ASSERT_TRUE(child);
  EXPECT_EQ(ReadAll(*child), "given");
  EXPECT_EQ(child->Wait(), 2);
  EXPECT_EQ(child->StderrTail(), "0000000000000-end");

  // Dropped when nothing is to be kept.
  std::unique_ptr<Child> quiet = Started({"sh", "-c", "echo noise >&2"});
  ASSERT_TRUE(quiet);
  EXPECT_EQ(quiet->Wait(), 0);
  EXPECT_EQ(quiet->StderrTail(), "");
}

TEST(ChildTest, StandardErrorHeldOpenByALeftoverDoesNotHoldUpWait) {
  std::unique_ptr<Child> child =
      Started({"sh", "-c", "echo failed >&2; setsid sleep 5 & exit 1"}, 100);
  ASSERT_TRUE(child);
  EXPECT_EQ(child->Wait(), 1);
  EXPECT_EQ(child->StderrTail(), "failed");
}

TEST(ChildTest, KillReleasesABlockedReaderAndWriter) {
  // sleep reads nothing: a large write fills the pipe and blocks.
  std::unique_ptr<Child> child = Started({"sleep", "60"});
  ASSERT_TRUE(child);
  std::optional<base::Result<std::size_t>> read;
  std::optional<base::Result<void>> write;
  std::thread reader([&] {
    char buffer[16];
    read = child->Read(buffer);
  });
  std::thread writer([&] { write = child->Write(std::string(4 << 20, 'x')); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  child->Kill();
  reader.join();
  writer.join();
  ASSERT_TRUE(read && *read);
  EXPECT_EQ(**read, 0u);
  ASSERT_TRUE(write);
  EXPECT_FALSE(*write);
  EXPECT_EQ(child->Wait(), -SIGKILL);
}

TEST(ChildTest, CloseInputReleasesABlockedWriter) {
  std::unique_ptr<Child> child = Started({"sleep", "60"});
  ASSERT_TRUE(child);
  std::optional<base::Result<void>> write;
  std::thread writer([&] { write = child->Write(std::string(4 << 20, 'x')); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  child->CloseInput();
  writer.join();
  ASSERT_TRUE(write);
  ASSERT_FALSE(*write);
  EXPECT_EQ(write->error().message(), "write to sleep: broken pipe");
  EXPECT_FALSE(child->TryWait());
}

TEST(ChildTest, StopSignalsThenKillsTheWholeGroup) {
  // A child that ends on the signal keeps its own status.
  std::unique_ptr<Child> polite =
      Started({"sh", "-c", "trap 'exit 7' TERM; echo ready; while :; do sleep 0.05; done"});
  ASSERT_TRUE(polite);
  char buffer[16];
  ASSERT_TRUE(polite->Read(buffer));
  polite->Stop(SIGTERM, std::chrono::seconds(20));
  EXPECT_EQ(polite->Wait(), 7);

  // One that ignores it is killed after the grace, with what it started.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  std::unique_ptr<Child> stubborn =
      Started({"sh", "-c", "trap '' TERM; sleep 120 & echo $!; wait"});
  ASSERT_TRUE(stubborn);
  std::string line;
  while (line.find('\n') == std::string::npos) {
    base::Result<std::size_t> got = stubborn->Read(buffer);
    ASSERT_TRUE(got && *got > 0);
    line.append(buffer, *got);
  }
  const pid_t sleeper = std::stoi(line);
  stubborn->Stop(SIGTERM, std::chrono::milliseconds(100));
  EXPECT_EQ(stubborn->Wait(), -SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(sleeper, &status, 0), sleeper);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST(ChildTest, WaitFromSeveralThreads) {
  std::unique_ptr<Child> child = Started({"sh", "-c", "read line; exit 5"});
  ASSERT_TRUE(child);
  EXPECT_FALSE(child->TryWait());
  std::vector<int> statuses(4, -1);
  std::vector<std::thread> waiters;
  for (int& status : statuses) waiters.emplace_back([&] { status = child->Wait(); });
  ASSERT_TRUE(child->Write("go\n"));
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(statuses, std::vector<int>(4, 5));
  EXPECT_EQ(child->TryWait(), 5);
  child->Signal(SIGTERM);  // reaped: nothing is sent
}

TEST(ChildTest, EnvironmentWithoutDropsNamesAndPrefixes) {
  testkit::ScopedEnv token("ACCESS_TOKEN", "secret");
  testkit::ScopedEnv key("DIRERI_KEY", "secret");
  testkit::ScopedEnv kept("DIRERI_HOME", "/home");
  testkit::ScopedEnv other("UNRELATED_VALUE", "1");
  const std::vector<std::string> env =
      EnvironmentWithout({"ACCESS_TOKEN"}, {"DIRERI_"}, {"DIRERI_HOME"});
  const auto has = [&](const std::string& entry) {
    return std::find(env.begin(), env.end(), entry) != env.end();
  };
  EXPECT_FALSE(has("ACCESS_TOKEN=secret"));
  EXPECT_FALSE(has("DIRERI_KEY=secret"));
  EXPECT_TRUE(has("DIRERI_HOME=/home"));
  EXPECT_TRUE(has("UNRELATED_VALUE=1"));
}

}  // namespace
}  // namespace platform::process
