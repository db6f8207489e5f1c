#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "virir/internal/repositories/session.h"

extern char** environ;

namespace repositories {
namespace {

// Starts `script` under /bin/sh, in a new process group when `own_group` is set; its first
// output line is returned through `line`.
pid_t StartShell(const std::string& script, bool own_group, std::string* line) {
  int fds[2];
  EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  if (own_group) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  const char* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(
      ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(fds[1]);
  char c = 0;
  while (::read(fds[0], &c, 1) == 1 && c != '\n') line->push_back(c);
  ::close(fds[0]);
  return pid;
}

// The status of `pid` once it ended, waiting up to a generous bound.
int WaitEnded(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  return -1;
}

TEST(ProcessGroupsTest, KillsATrackedGroupWithItsGrandchildren) {
  // Orphaned grandchildren come back to this process, so that it can see them end.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  base::Result<Session> session = NewSession();
  ASSERT_TRUE(session);
  std::string line;
  const pid_t child = StartShell("sleep 60 & echo $!; wait", /*own_group=*/true, &line);
  ASSERT_GT(child, 1);
  const pid_t grandchild = std::stoi(line);

  std::function<void()> untrack = session->TrackProcessGroup(child);
  session->KillTrackedProcessGroups();
  const int child_status = WaitEnded(child);
  const int grandchild_status = WaitEnded(grandchild);
  ASSERT_TRUE(WIFSIGNALED(child_status));
  EXPECT_EQ(WTERMSIG(child_status), SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(grandchild_status));
  EXPECT_EQ(WTERMSIG(grandchild_status), SIGKILL);
  untrack();  // after the kill: nothing left to do
  session->KillTrackedProcessGroups();
}

TEST(ProcessGroupsTest, RefusesWhatIsNotAChildGroupLeader) {
  base::Result<Session> session = NewSession();
  ASSERT_TRUE(session);
  std::string line;
  // A child that stays in this process's group: killing its "group" would kill the test.
  const pid_t same_group = StartShell("echo ready; exec sleep 60", /*own_group=*/false, &line);
  ASSERT_GT(same_group, 1);
  for (const pid_t pid : {pid_t{0}, pid_t{1}, pid_t{-1}, -::getpgrp(), same_group}) {
    session->TrackProcessGroup(pid)();
    session->TrackProcessGroup(pid);
  }
  session->KillTrackedProcessGroups();
  // Still running: nothing was signalled.
  int status = 0;
  EXPECT_EQ(::waitpid(same_group, &status, WNOHANG), 0);
  ::kill(same_group, SIGKILL);
  WaitEnded(same_group);
}

TEST(ProcessGroupsTest, AnUntrackedOrReapedChildIsNotSignalled) {
  base::Result<Session> session = NewSession();
  ASSERT_TRUE(session);
  std::string line;
  const pid_t untracked = StartShell("echo ready; exec sleep 60", /*own_group=*/true, &line);
  session->TrackProcessGroup(untracked)();
  const pid_t reaped = StartShell("echo ready", /*own_group=*/true, &line);
  std::function<void()> untrack_reaped = session->TrackProcessGroup(reaped);
  WaitEnded(reaped);  // waited for, not yet untracked

  session->KillTrackedProcessGroups();
  int status = 0;
  EXPECT_EQ(::waitpid(untracked, &status, WNOHANG), 0);
  ::kill(untracked, SIGKILL);
  WaitEnded(untracked);
  untrack_reaped();
}

}  // namespace
}  // namespace repositories
