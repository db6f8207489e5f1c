// The start of a session command and its ways out, in a real child process (cmd_session_peer)
// that the test plays the desktop app to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "testkit/child_process.h"

namespace {

using namespace std::chrono_literals;
using testkit::ChildProcess;

constexpr std::string_view kMarker = "@@direri-credential-request ";

// The files in `folder` whose names start with `prefix`.
int CountFiles(const std::filesystem::path& folder, std::string_view prefix) {
  int count = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.path().filename().string().starts_with(prefix)) ++count;
  }
  return count;
}

// A credential handed over through a file stays secret: however a signal ends the session
// while the desktop app has not answered, the file goes with the process.
TEST(SessionStartTest, ASignalLeavesNoHandOverFileBehind) {
  const struct {
    int signal;
    const char* ending;
  } cases[] = {{SIGTERM, "fatal"}, {SIGINT, "exit"}};
  for (const auto& c : cases) {
    char pattern[] = "/tmp/session-start-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path runtime = pattern;
    ChildProcess::Options options;
    options.argv = {SESSION_PEER, c.ending};
    options.env["XDG_RUNTIME_DIR"] = runtime.string();
    ChildProcess peer(std::move(options));
    ASSERT_TRUE(peer.Write(R"({"userId":"u1"})"
                           "\n"));

    std::optional<std::string> line;
    do {
      line = peer.ReadLine(30s);
    } while (line && line->empty());
    ASSERT_TRUE(line && line->starts_with(kMarker)) << peer.Errors();
    const std::string request = line->substr(kMarker.size());
    ASSERT_TRUE(request.starts_with("credentialImport ")) << request;
    const std::filesystem::path file = request.substr(17);
    ASSERT_TRUE(std::filesystem::exists(file));

    ::kill(peer.pid(), c.signal);
    const std::optional<int> status = peer.Wait(30s);
    ASSERT_TRUE(status.has_value()) << c.ending;
    EXPECT_EQ(*status, std::string_view(c.ending) == "fatal" ? 1 : 0) << peer.Errors();
    EXPECT_NE(peer.Errors().find("stopping\n"), std::string::npos) << peer.Errors();
    EXPECT_FALSE(std::filesystem::exists(file)) << c.ending;
    EXPECT_EQ(CountFiles(runtime / "direri", "direri-credential-import-"), 0);
    std::filesystem::remove_all(runtime);
  }
}

}  // namespace
