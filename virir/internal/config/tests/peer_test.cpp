// The launch payload and the credential channel as the agent meets them: a child process reads
// its payload from a pipe (or a terminal, or /dev/null) and asks for credentials on its standard
// output; the test plays the desktop app.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/child_process.h"

namespace {

using namespace std::chrono_literals;

constexpr std::string_view kPayload =
    R"({"accessToken":"tok","env":"staging","userId":"u1","serviceName":"svc","apiKeys":{}})";

using Input = testkit::ChildProcess::Input;

// The peer program running as a child: its standard input is a pipe (or a terminal, or
// /dev/null when asked), its output and errors are captured.
class Peer {
 public:
  Peer(const std::vector<std::string>& args, Input input = Input::kPipe,
       const std::vector<std::string>& extra_env = {})
      : child_(Options(args, input, extra_env)) {}

  ~Peer() {
    if (!exited_) Wait();
  }

  void Write(std::string_view bytes) { EXPECT_TRUE(child_.Write(bytes)); }
  void CloseInput() { child_.CloseInput(); }

  // The next request line without its leading marker; empty when none came. Empty lines (each
  // request starts with a newline) are skipped.
  std::string NextRequest(std::chrono::milliseconds patience = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    std::optional<std::string> line;
    do {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      line = child_.ReadLine(left);
    } while (line && line->empty());
    if (!line) return {};
    const std::string_view marker = "@@direri-credential-request ";
    EXPECT_TRUE(line->starts_with(marker)) << *line;
    return line->substr(marker.size());
  }

  // Closes the input, waits for the exit and returns its status; `errors()` then holds all that
  // the peer printed on standard error.
  int Wait() {
    CloseInput();
    exited_ = true;
    const std::optional<int> status = child_.Wait(60s);
    if (!status) return -1;
    return *status >= 0 ? *status : 128 - *status;
  }
  const std::string& errors() const { return child_.Errors(); }

  // Reads standard error until a line starting with `prefix` has come.
  void AwaitLine(std::string_view prefix) {
    const std::string with_newline = "\n" + std::string(prefix);
    child_.AwaitErrors(
        [&](const std::string& text) { return text.find(with_newline) != std::string::npos; }, 20s);
  }

  // The peer's lines on standard error that start with `prefix`.
  std::vector<std::string> Lines(std::string_view prefix) const {
    std::vector<std::string> lines;
    size_t start = 0;
    const std::string& text = errors();
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(start, end - start);
      if (line.starts_with(prefix)) lines.push_back(line);
      start = end + 1;
    }
    return lines;
  }

 private:
  // The peer gets the test's environment without the variables it must take from its payload.
  static testkit::ChildProcess::Options Options(const std::vector<std::string>& args, Input input,
                                                const std::vector<std::string>& extra_env) {
    testkit::ChildProcess::Options options;
    options.argv = {CREDENTIAL_PEER};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.input = input;
    options.unset_env = {"ACCESS_TOKEN", "DIRERI_ENVIRONMENT"};
    for (const std::string& entry : extra_env) {
      const size_t eq = entry.find('=');
      options.env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    return options;
  }

  testkit::ChildProcess child_;
  bool exited_ = false;
};

TEST(PeerTest, RefusesATerminalAndDevNull) {
  for (const Input input : {Input::kTerminal, Input::kDevNull}) {
    Peer peer({"token"}, input);
    EXPECT_EQ(peer.Wait(), 3);
    EXPECT_EQ(peer.Lines("load error"),
              std::vector<std::string>{"load error: stdin is a terminal, no piped data"});
  }
  // LoadFromStdin logs the error and exits with status 1.
  Peer fatal({"--fatal"}, Input::kDevNull);
  EXPECT_EQ(fatal.Wait(), 1);
  EXPECT_NE(fatal.errors().find(" Error loading config from stdin: stdin is a terminal, no piped "
                                "data\n"),
            std::string::npos)
      << fatal.errors();
  EXPECT_TRUE(fatal.Lines("loaded").empty());
}

TEST(PeerTest, BlankInputIsEmpty) {
  Peer peer({});
  peer.Write(" \t\n{}\n");
  EXPECT_EQ(peer.Wait(), 3);
  EXPECT_EQ(peer.Lines("load error"), std::vector<std::string>{"load error: stdin is empty"});
}

TEST(PeerTest, APayloadWithoutNewlineLeavesTheChannelClosed) {
  Peer peer({"token"});
  peer.Write(kPayload);
  peer.CloseInput();
  EXPECT_EQ(peer.Wait(), 0);
  const auto loaded = peer.Lines("loaded");
  ASSERT_EQ(loaded.size(), 1u) << peer.errors();
  EXPECT_EQ(loaded[0], "loaded user=u1 env=staging launched=1 channel=0 fd0=/dev/null");
  EXPECT_EQ(peer.Lines("result"),
            std::vector<std::string>{
                "result token: error Direri access token: not launched by the direri Mac app"});
}

TEST(PeerTest, ChildrenSeeTokenAndEnvironmentButNotTheSavedInput) {
  Peer peer({"children", "token"});
  // The payload and a line that is no answer arrive together.
  peer.Write(std::string(kPayload) + "\nnot an answer\n");
  EXPECT_EQ(peer.NextRequest(), "direriAccessToken");
  peer.Write(R"({"request":"direriAccessToken","accessToken":"fresh"})"
             "\n");
  EXPECT_EQ(peer.Wait(), 0);

  const auto stdin_lines = peer.Lines("stdin ");
  ASSERT_EQ(stdin_lines.size(), 1u) << peer.errors();
  const std::string saved_input = stdin_lines[0].substr(6);  // "pipe:[inode]"
  ASSERT_TRUE(saved_input.starts_with("pipe:[")) << saved_input;
  EXPECT_EQ(
      peer.Lines("loaded"),
      std::vector<std::string>{"loaded user=u1 env=staging launched=1 channel=1 fd0=/dev/null"});
  EXPECT_EQ(peer.Lines("child env"), std::vector<std::string>{"child env tok|staging"});
  const auto fds = peer.Lines("child ");
  EXPECT_GE(fds.size(), 4u) << peer.errors();
  for (const std::string& line : fds) EXPECT_EQ(line.find(saved_input), std::string::npos) << line;
  EXPECT_EQ(peer.Lines("result"), std::vector<std::string>{"result token: ok fresh"});
}

TEST(PeerTest, ClosingTheInputEndsTheWaitingRequestAndTheChannel) {
  Peer peer({"credentials=A,B", "token"});
  peer.Write(std::string(kPayload) + "\n");
  EXPECT_EQ(peer.NextRequest(), "credentials A,B");
  peer.CloseInput();
  EXPECT_EQ(peer.Wait(), 0);
  EXPECT_EQ(peer.Lines("result"),
            (std::vector<std::string>{
                "result credentials: error credentials: direri Mac app closed the credential "
                "channel",
                "result token: error Direri access token: not launched by the direri Mac app"}));
  EXPECT_EQ(peer.NextRequest(0ms), "");  // the token request wrote nothing
}

TEST(PeerTest, RequestsOfOneKindTakeTurnsAndKindsDoNot) {
  Peer peer({"--parallel", "token", "token", "keyring"});
  peer.Write(std::string(kPayload) + "\n");
  std::multiset<std::string> first{peer.NextRequest(), peer.NextRequest()};
  EXPECT_EQ(first, (std::multiset<std::string>{"contentKeyring", "direriAccessToken"}));
  EXPECT_EQ(peer.NextRequest(200ms), "");  // the second token request waits for its turn
  peer.Write(R"({"request":"direriAccessToken","accessToken":"one"})"
             "\n");
  EXPECT_EQ(peer.NextRequest(), "direriAccessToken");
  peer.Write(R"({"request":"direriAccessToken","accessToken":"two"})"
             "\n"
             R"({"request":"contentKeyring","keyring":"a2V5"})"
             "\n");
  EXPECT_EQ(peer.Wait(), 0);
  auto results = peer.Lines("result");
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<std::string>{"result keyring: ok key", "result token: ok one",
                                               "result token: ok two"}));
}

TEST(PeerTest, ImportHandsAFileThatIsGoneAfterwards) {
  char pattern[] = "/tmp/peer-runtime-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::filesystem::path runtime = pattern;
  {
    Peer peer({"--fast", "import=API_KEY:My key:v", "token"}, Input::kPipe,
              {"XDG_RUNTIME_DIR=" + runtime.string()});
    peer.Write(std::string(kPayload) + "\n");
    const std::string request = peer.NextRequest();
    ASSERT_TRUE(request.starts_with("credentialImport ")) << request;
    const std::filesystem::path file = request.substr(17);
    EXPECT_EQ(file.parent_path(), runtime / "direri");
    EXPECT_TRUE(std::filesystem::exists(file));
    peer.Write(R"({"request":"credentialImport","saved":true})"
               "\n");
    // The token request gets no answer and times out (in 30 ms of real time).
    EXPECT_EQ(peer.NextRequest(), "direriAccessToken");
    peer.AwaitLine("result token");
    EXPECT_EQ(peer.Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(peer.Lines("result"),
              (std::vector<std::string>{"result import: ok ",
                                        "result token: error Direri access token: timed out "
                                        "waiting for the direri Mac app: context deadline "
                                        "exceeded"}));
  }
  EXPECT_TRUE(std::filesystem::is_empty(runtime / "direri"));
  std::filesystem::remove_all(runtime);
}

}  // namespace
