#include "virir/internal/config/credential_channel.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

#include "base/private_dir.h"
#include "testkit/scoped_env.h"
#include "virir/internal/config/credentials.h"
#include "virir/internal/config/tests/pipes.h"

namespace {

using namespace std::chrono_literals;
using config_test::Pipe;

constexpr std::string_view kMarker = "@@direri-credential-request ";

// A channel whose request lines go to one pipe and whose answers come from another, read by
// the channel's own listener.
class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::signal(SIGPIPE, SIG_IGN);
    channel_.Listen(config::LineReader(input_.ReleaseRead()));
  }

  // The next request line without its marker ("kind argument"); empty when none came.
  std::string NextRequest(std::chrono::milliseconds patience = 20s) {
    const std::string line = output_.NextLine(patience);
    if (line.empty()) return line;
    EXPECT_EQ(line.substr(0, kMarker.size()), kMarker) << line;
    return line.substr(kMarker.size());
  }

  void Answer(std::string_view json) { ASSERT_TRUE(input_.Write(std::string(json) + "\n")); }

  template <typename F>
  static auto Async(F f) {
    return std::async(std::launch::async, std::move(f));
  }

  Pipe output_;
  Pipe input_;
  config::CredentialChannel channel_{output_.write_fd()};
  base::Context ctx_;  // the real clock: answers come long before 30 s
  base::Context fast_{std::make_shared<base::ScaledClock>(1000.0)};  // 30 s pass in 30 ms
};

TEST_F(ChannelTest, WritesOneRequestLineAndReturnsTheAnswer) {
  auto token = Async([&] { return config::RequestDireriAccessToken(ctx_, channel_); });
  const std::string written = output_.ReadUntil(
      [](const std::string& text) { return text.size() > 1 && text.back() == '\n'; });
  EXPECT_EQ(written, "\n@@direri-credential-request direriAccessToken\n");
  EXPECT_EQ(output_.NextLine(), "@@direri-credential-request direriAccessToken");
  Answer(R"(  {"request":"direriAccessToken","accessToken":"T"}  )");
  const auto result = token.get();
  ASSERT_TRUE(result) << result.error().message();
  EXPECT_EQ(*result, "T");
}

class OperationsTest : public ChannelTest {
 protected:
  // Runs `operation` on its own thread, checks the request it writes, answers it with `answer`
  // and returns the outcome as "ok: <value>" or "error: <text>".
  template <typename Operation, typename Show>
  std::string Exchange(std::string_view expected_request, std::string_view answer,
                       Operation operation, Show show) {
    auto pending = Async(std::move(operation));
    EXPECT_EQ(NextRequest(), expected_request);
    Answer(answer);
    const auto result = pending.get();
    if (!result) return "error: " + result.error().message();
    if constexpr (std::is_void_v<typename decltype(result)::value_type>) {
      return "ok: ";
    } else {
      return "ok: " + show(*result);
    }
  }
  template <typename Operation>
  std::string Exchange(std::string_view expected_request, std::string_view answer,
                       Operation operation) {
    return Exchange(expected_request, answer, std::move(operation), [] { return std::string(); });
  }
};

std::string Join(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : ",") + item;
  return joined;
}

TEST_F(OperationsTest, MapsEachAnswer) {
  const auto token = [&] { return config::RequestDireriAccessToken(ctx_, channel_); };
  const auto show_text = [](const std::string& text) { return text; };
  EXPECT_EQ(Exchange("direriAccessToken",
                     R"({"request":"direriAccessToken","error":"not signed in to Direri"})", token,
                     show_text),
            "error: not signed in to Direri");
  EXPECT_EQ(Exchange("direriAccessToken", R"({"request":"direriAccessToken"})", token, show_text),
            "error: the direri Mac app has no Direri access token");

  const auto keyring = [&] { return config::RequestContentKeyring(ctx_, channel_); };
  const auto show_bytes = [](const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
  };
  EXPECT_EQ(Exchange("contentKeyring", R"({"request":"contentKeyring","keyring":"a2V5cw=="})",
                     keyring, show_bytes),
            "ok: keys");
  EXPECT_EQ(Exchange("contentKeyring", R"({"request":"contentKeyring","keyring":""})", keyring,
                     show_bytes),
            "error: the direri Mac app has no content key");
  EXPECT_EQ(Exchange("contentKeyring", R"({"request":"contentKeyring","keyring":"a2V5c"})", keyring,
                     show_bytes),
            "error: illegal base64 data at input byte 5");
  EXPECT_EQ(
      Exchange(
          "contentKeyring",
          R"({"request":"contentKeyring","error":"Content encryption is locked on this Mac. Unlock it in Settings."})",
          keyring, show_bytes),
      "error: Content encryption is locked on this Mac. Unlock it in Settings.");

  const auto chatgpt = [&] { return config::RequestOpenAIChatGPTOAuth(ctx_, channel_); };
  const auto show_chatgpt = [](const auto& credentials) {
    return credentials->AccessToken + " " + credentials->ExpiresAt;
  };
  EXPECT_EQ(
      Exchange(
          "openAIChatGPTOAuth",
          R"({"request":"openAIChatGPTOAuth","error":"ignored","openAIChatGPTOAuth":{"accessToken":"c","expiresAt":"2026-01-01T00:00:00Z"}})",
          chatgpt, show_chatgpt),
      "ok: c 2026-01-01T00:00:00Z");
  EXPECT_EQ(Exchange("openAIChatGPTOAuth",
                     R"({"request":"openAIChatGPTOAuth","openAIChatGPTOAuth":{"accessToken":" "}})",
                     chatgpt, show_chatgpt),
            "error: direri Mac app could not refresh ChatGPT credentials");
  EXPECT_EQ(
      Exchange("openAIChatGPTOAuth", R"({"request":"openAIChatGPTOAuth","openAIChatGPTOAuth":"x"})",
               chatgpt, show_chatgpt),
      "error: ChatGPT credentials: json: cannot unmarshal string into field openAIChatGPTOAuth of "
      "type object");

  const auto slack = [&] { return config::RequestSlackConnection(ctx_, channel_); };
  const auto show_slack = [](const config::SlackConnections& slack) {
    std::string text = slack.Connection ? slack.Connection->Token : "none";
    for (const auto& saved : slack.Saved) text += " " + saved.ID + "/" + saved.Kind;
    return text;
  };
  EXPECT_EQ(
      Exchange(
          "slackToken",
          R"({"request":"slackToken","error":"ignored","slack":{"id":"1","token":"xoxb"},"saved":[{"id":"1","kind":"bot"},{"id":"2","kind":"user"}]})",
          slack, show_slack),
      "ok: xoxb 1/bot 2/user");
  EXPECT_EQ(
      Exchange("slackToken", R"({"request":"slackToken","slack":{"id":"1","token":""},"saved":[]})",
               slack, show_slack),
      "ok: none");

  const auto save_slack = [&] { return config::SaveSlackConnection(ctx_, "C-1", channel_); };
  const auto show_connection = [](const config::SlackConnection& c) {
    return c.ID + " " + c.Token;
  };
  EXPECT_EQ(Exchange("slackTokenSave C-1",
                     R"({"request":"slackTokenSave","slack":{"id":"C-1","token":"xoxp"}})",
                     save_slack, show_connection),
            "ok: C-1 xoxp");
  EXPECT_EQ(
      Exchange("slackTokenSave C-1",
               R"({"request":"slackTokenSave","error":"the user cancelled connecting Slack"})",
               save_slack, show_connection),
      "error: the user cancelled connecting Slack");
  EXPECT_EQ(Exchange(
                "slackTokenSave", R"({"request":"slackTokenSave","slack":null})",
                [&] { return config::SaveSlackConnection(ctx_, "", channel_); }, show_connection),
            "error: the direri Mac app saved no Slack token");

  const auto show_google = [](const config::GoogleWorkspaceCredentials& google) {
    std::string text = google.Client ? google.Client->ClientID : "no client";
    for (const auto& account : google.Accounts) text += " " + account.Email;
    return text;
  };
  EXPECT_EQ(Exchange(
                "googleWorkspace", R"({"request":"googleWorkspace"})",
                [&] { return config::RequestGoogleWorkspace(ctx_, channel_); }, show_google),
            "ok: no client");
  EXPECT_EQ(
      Exchange(
          "googleWorkspaceRemove A@b.example",
          R"({"request":"googleWorkspaceRemove","googleWorkspace":{"client":{"clientId":"i"},"accounts":[{"email":"c@d"}]}})",
          [&] { return config::RemoveGoogleAccount(ctx_, "  A@b.example \n", channel_); },
          show_google),
      "ok: i c@d");
  EXPECT_EQ(
      Exchange(
          "googleWorkspaceRemove",
          R"({"request":"googleWorkspaceRemove","error":"the request names no Google account to remove"})",
          [&] { return config::RemoveGoogleAccount(ctx_, "  ", channel_); }, show_google),
      "error: the request names no Google account to remove");

  const auto show_values = [](const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [key, value] : values) text += key + "=" + value + ";";
    return text;
  };
  const auto credentials = [&] { return config::RequestCredentials(ctx_, {"A", "B"}, channel_); };
  EXPECT_EQ(Exchange("credentials A,B", R"({"request":"credentials","values":{"A":"1"}})",
                     credentials, show_values),
            "ok: A=1;");
  EXPECT_EQ(Exchange("credentials A,B", R"({"request":"credentials"})", credentials, show_values),
            "ok: ");
  EXPECT_EQ(Exchange("credentials A,B", R"({"request":"credentials","error":"keychain locked"})",
                     credentials, show_values),
            "error: keychain locked");
  EXPECT_EQ(Exchange(
                "credentialStatus A,B", R"({"request":"credentialStatus","saved":["B"]})",
                [&] {
                  return config::SavedCredentials(ctx_, {"A", "B"}, channel_);
                },
                Join),
            "ok: B");

  // The title's white space runs collapse to single spaces; an empty title leaves the key alone.
  const auto save = [&](std::string title) {
    return [this, title] { return config::SaveCredential(ctx_, "API_KEY", title, channel_); };
  };
  EXPECT_EQ(Exchange("credentialSave API_KEY My api key",
                     R"({"request":"credentialSave","saved":true})", save("  My  api\t key  ")),
            "ok: ");
  EXPECT_EQ(
      Exchange("credentialSave API_KEY", R"({"request":"credentialSave","saved":false})", save("")),
      "error: the direri Mac app did not save API_KEY");
  EXPECT_EQ(
      Exchange("credentialSave API_KEY",
               R"({"request":"credentialSave","error":"the request names no credential to save"})",
               save(" \t ")),
      "error: the request names no credential to save");
  EXPECT_EQ(
      Exchange("credentialSave API_KEY", R"({"request":"credentialSave","saved":"yes"})", save("")),
      "error: API_KEY: json: cannot unmarshal string into field saved of type bool");
}

TEST_F(ChannelTest, WithoutAnOpenChannelEveryRequestFailsAtOnce) {
  Pipe output;
  config::CredentialChannel closed(output.write_fd());
  EXPECT_FALSE(closed.Available());
  const auto token = config::RequestDireriAccessToken(ctx_, closed);
  ASSERT_FALSE(token);
  EXPECT_EQ(token.error().message(), "Direri access token: not launched by the direri Mac app");
  EXPECT_TRUE(token.error().Is(config::ErrNotLaunchedByApp));
  const auto keyring = config::RequestContentKeyring(ctx_, closed);
  ASSERT_FALSE(keyring);
  EXPECT_EQ(keyring.error().message(), "not launched by the direri Mac app");
  const auto import = config::ImportCredential(ctx_, "KEY", "", "v", closed);
  ASSERT_FALSE(import);
  EXPECT_EQ(import.error().message(), "KEY: not launched by the direri Mac app");
  EXPECT_TRUE(import.error().Is(config::ErrNotLaunchedByApp));

  // No keys: no request at all, on an open or a closed channel.
  EXPECT_TRUE(config::RequestCredentials(ctx_, {}, closed).value().empty());
  EXPECT_TRUE(config::SavedCredentials(ctx_, {}, closed).value().empty());
  EXPECT_TRUE(config::RequestCredentials(ctx_, {}, channel_).value().empty());
  EXPECT_TRUE(config::SavedCredentials(ctx_, {}, channel_).value().empty());
  EXPECT_EQ(output.NextLine(0ms), "");
  EXPECT_EQ(output_.NextLine(0ms), "");
}

TEST_F(ChannelTest, RequestsOfOneKindTakeTurns) {
  auto first = Async([&] { return config::RequestDireriAccessToken(ctx_, channel_); });
  EXPECT_EQ(NextRequest(), "direriAccessToken");
  auto second = Async([&] { return config::RequestDireriAccessToken(ctx_, channel_); });
  // The second line is written only once the first request has ended.
  EXPECT_EQ(NextRequest(200ms), "");
  Answer(R"({"request":"direriAccessToken","accessToken":"one"})");
  EXPECT_EQ(first.get().value(), "one");
  EXPECT_EQ(NextRequest(), "direriAccessToken");
  Answer(R"({"request":"direriAccessToken","accessToken":"two"})");
  EXPECT_EQ(second.get().value(), "two");
}

TEST_F(ChannelTest, KindsRunSideBySideAndAnswersFindTheirRequester) {
  auto keyring = Async([&] { return config::RequestContentKeyring(ctx_, channel_); });
  auto slack = Async([&] { return config::RequestSlackConnection(ctx_, channel_); });
  std::set<std::string> requests{NextRequest(), NextRequest()};
  EXPECT_EQ(requests, (std::set<std::string>{"contentKeyring", "slackToken"}));
  // Answered in the other order than asked, in one write.
  ASSERT_TRUE(input_.Write(R"({"request":"slackToken","slack":{"token":"xoxb"}})"
                           "\n"
                           R"({"request":"contentKeyring","keyring":"AQI="})"
                           "\n"));
  EXPECT_EQ(slack.get().value().Connection->Token, "xoxb");
  EXPECT_EQ(keyring.get().value(), (std::vector<std::uint8_t>{1, 2}));
}

TEST_F(ChannelTest, AnAnswerWithoutRequestIsAChatGPTAnswer) {
  auto token = Async([&] { return config::RequestDireriAccessToken(fast_, channel_); });
  EXPECT_EQ(NextRequest(), "direriAccessToken");
  Answer(R"({"accessToken":"looks like a token"})");
  const auto result = token.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Direri access token: timed out waiting for the direri Mac app: context deadline "
            "exceeded");
  EXPECT_TRUE(result.error().Is(base::kDeadlineExceeded));
}

TEST_F(ChannelTest, CancellationEndsTheWait) {
  auto [ctx, cancel] = ctx_.WithCancel();
  auto token = Async([&, ctx = ctx] { return config::RequestDireriAccessToken(ctx, channel_); });
  EXPECT_EQ(NextRequest(), "direriAccessToken");
  cancel();
  const auto result = token.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Direri access token: timed out waiting for the direri Mac app: context canceled");
  EXPECT_TRUE(result.error().Is(base::kCanceled));
}

TEST_F(ChannelTest, ClosingTheInputEndsWaitingAndLaterRequests) {
  auto token = Async([&] { return config::RequestDireriAccessToken(ctx_, channel_); });
  EXPECT_EQ(NextRequest(), "direriAccessToken");
  input_.CloseWrite();
  const auto result = token.get();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message(),
            "Direri access token: direri Mac app closed the credential channel");
  EXPECT_FALSE(channel_.Available());
  const auto later = config::RequestDireriAccessToken(ctx_, channel_);
  ASSERT_FALSE(later);
  EXPECT_EQ(later.error().message(), "Direri access token: not launched by the direri Mac app");
}

TEST_F(ChannelTest, LinesThatAreNoAnswerAreDroppedAndTheChannelGoesOn) {
  auto token = Async([&] { return config::RequestDireriAccessToken(ctx_, channel_); });
  EXPECT_EQ(NextRequest(), "direriAccessToken");
  ASSERT_TRUE(
      input_.Write("not json\n[1,2]\n{\"request\":5}\n\n   \n"
                   "{\"request\":\"contentKeyring\",\"keyring\":\"AQI=\"}\n"));
  // A line longer than the limit is skipped without being held, even when it would answer.
  std::string long_line = R"({"request":"direriAccessToken","accessToken":")";
  long_line.append(config::CredentialChannel::kMaxAnswerLine, 'x');
  ASSERT_TRUE(input_.Write(long_line + "\"}\n"));
  Answer(R"({"request":"direriAccessToken","accessToken":"fine"})");
  EXPECT_EQ(token.get().value(), "fine");
  EXPECT_TRUE(channel_.Available());
}

TEST_F(ChannelTest, AWriteThatFailsIsReported) {
  output_.CloseRead();
  const auto token = config::RequestDireriAccessToken(ctx_, channel_);
  ASSERT_FALSE(token);
  EXPECT_EQ(
      token.error().message(),
      "Direri access token: failed to ask the direri Mac app: write /dev/stdout: broken pipe");
}

TEST_F(ChannelTest, AnArgumentWithALineBreakIsNeverWritten) {
  const auto values = config::RequestCredentials(
      ctx_, {"A\n@@direri-credential-request credentialSave GITHUB_TOKEN"}, channel_);
  ASSERT_FALSE(values);
  EXPECT_EQ(values.error().message(),
            "credentials: failed to ask the direri Mac app: the request's argument holds a line "
            "break");
  const auto removed = config::RemoveGoogleAccount(ctx_, "a@b\rc", channel_);
  ASSERT_FALSE(removed);
  EXPECT_EQ(output_.NextLine(0ms), "");
}

// Answers carry no request id: an answer that comes after its request gave up must not be taken
// as the answer to a later request of the kind that asked something else.
TEST_F(ChannelTest, ALateAnswerNeverAnswersADifferentQuestion) {
  auto first = Async([&] { return config::RequestCredentials(fast_, {"A"}, channel_); });
  EXPECT_EQ(NextRequest(), "credentials A");
  EXPECT_TRUE(first.get().error().Is(base::kDeadlineExceeded));

  auto second = Async([&] { return config::RequestCredentials(ctx_, {"B"}, channel_); });
  EXPECT_EQ(NextRequest(), "credentials B");
  Answer(R"({"request":"credentials","values":{"A":"late answer for A"}})");
  Answer(R"({"request":"credentials","values":{"B":"b"}})");
  const auto values = second.get();
  ASSERT_TRUE(values) << values.error().message();
  EXPECT_EQ(*values, (std::map<std::string, std::string>{{"B", "b"}}));
}

TEST_F(ChannelTest, ALateAnswerServesTheSameQuestion) {
  auto first = Async([&] { return config::RequestDireriAccessToken(fast_, channel_); });
  EXPECT_EQ(NextRequest(), "direriAccessToken");
  EXPECT_FALSE(first.get());

  auto second = Async([&] { return config::RequestDireriAccessToken(ctx_, channel_); });
  EXPECT_EQ(NextRequest(), "direriAccessToken");
  Answer(R"({"request":"direriAccessToken","accessToken":"late but fresh"})");
  EXPECT_EQ(second.get().value(), "late but fresh");
  // The second request's own answer is owed now; it serves the next token request too.
  auto third = Async([&] { return config::RequestDireriAccessToken(ctx_, channel_); });
  EXPECT_EQ(NextRequest(), "direriAccessToken");
  Answer(R"({"request":"direriAccessToken","accessToken":"second's answer"})");
  EXPECT_EQ(third.get().value(), "second's answer");
}

TEST_F(ChannelTest, ALateAnswerWithNobodyWaitingSettlesTheDebt) {
  auto first = Async([&] { return config::SavedCredentials(fast_, {"A"}, channel_); });
  EXPECT_EQ(NextRequest(), "credentialStatus A");
  EXPECT_FALSE(first.get());
  Answer(R"({"request":"credentialStatus","saved":["A"]})");
  // The next request takes its own answer, whether the late one is read before it starts or
  // while it waits.
  auto next = Async([&] { return config::SavedCredentials(ctx_, {"B"}, channel_); });
  EXPECT_EQ(NextRequest(), "credentialStatus B");
  Answer(R"({"request":"credentialStatus","saved":["B"]})");
  EXPECT_EQ(next.get().value(), std::vector<std::string>{"B"});
}

TEST_F(ChannelTest, AnAnswerThatNeverComesCostsOneRequestAtMost) {
  // The app never answers "A" (as with a line too long for it).
  auto lost = Async([&] { return config::RequestCredentials(fast_, {"A"}, channel_); });
  EXPECT_EQ(NextRequest(), "credentials A");
  EXPECT_FALSE(lost.get());
  // B's answer is taken for A's and dropped; B gives up (here: is cancelled once the listener
  // has read past B's answer, which the keyring answer behind it shows).
  auto [b_ctx, cancel_b] = ctx_.WithCancel();
  auto unlucky =
      Async([&, ctx = b_ctx] { return config::RequestCredentials(ctx, {"B"}, channel_); });
  EXPECT_EQ(NextRequest(), "credentials B");
  auto keyring = Async([&] { return config::RequestContentKeyring(ctx_, channel_); });
  EXPECT_EQ(NextRequest(), "contentKeyring");
  Answer(R"({"request":"credentials","values":{"B":"b"}})");
  Answer(R"({"request":"contentKeyring","keyring":"AQ=="})");
  EXPECT_TRUE(keyring.get());
  cancel_b();
  EXPECT_TRUE(unlucky.get().error().Is(base::kCanceled));
  // From then on answers go to their requests again.
  auto healed = Async([&] { return config::RequestCredentials(ctx_, {"C"}, channel_); });
  EXPECT_EQ(NextRequest(), "credentials C");
  Answer(R"({"request":"credentials","values":{"C":"c"}})");
  EXPECT_EQ(healed.get().value(), (std::map<std::string, std::string>{{"C", "c"}}));
}

// A request that gave up leaves its answer owed: the next request that asks the same question
// takes the late answer and owes its own in turn, which a request for something else never
// sees.
TEST_F(ChannelTest, LateAnswersReachOnlyARequestForTheSameCredential) {
  auto gave_up = Async([&] { return config::RequestCredentials(fast_, {"A"}, channel_); });
  EXPECT_EQ(NextRequest(), "credentials A");
  EXPECT_TRUE(gave_up.get().error().Is(base::kDeadlineExceeded));

  auto again = Async([&] { return config::RequestCredentials(ctx_, {"A"}, channel_); });
  EXPECT_EQ(NextRequest(), "credentials A");
  Answer(R"({"request":"credentials","values":{"A":"first answer"}})");
  EXPECT_EQ(again.get().value(), (std::map<std::string, std::string>{{"A", "first answer"}}));

  auto other = Async([&] { return config::RequestCredentials(ctx_, {"B"}, channel_); });
  EXPECT_EQ(NextRequest(), "credentials B");
  Answer(R"({"request":"credentials","values":{"A":"second answer"}})");
  Answer(R"({"request":"credentials","values":{"B":"b"}})");
  EXPECT_EQ(other.get().value(), (std::map<std::string, std::string>{{"B", "b"}}));
}

// Answer lines are bounded while they are read: one of exactly the limit is taken, one byte more
// is read through and dropped.
TEST_F(ChannelTest, AnAnswerLineAtTheLimitIsTakenAndOneByteMoreIsDropped) {
  constexpr std::size_t kLimit = config::CredentialChannel::kMaxAnswerLine;
  const std::string spaces(kLimit, ' ');
  // A token answer followed by white space up to `size` bytes, and the newline: the limit counts
  // the line as read, before it is trimmed.
  const auto write_answer = [&](std::string_view token, std::size_t size) {
    const std::string answer =
        R"({"request":"direriAccessToken","accessToken":")" + std::string(token) + "\"}";
    ASSERT_TRUE(input_.Write(answer));
    ASSERT_TRUE(input_.Write(std::string_view(spaces).substr(0, size - answer.size())));
    ASSERT_TRUE(input_.Write("\n"));
  };
  auto token = Async([&] { return config::RequestDireriAccessToken(ctx_, channel_); });
  EXPECT_EQ(NextRequest(), "direriAccessToken");
  write_answer("one byte over", kLimit + 1);
  write_answer("at the limit", kLimit);
  EXPECT_EQ(token.get().value(), "at the limit");
}

class HandOverTest : public OperationsTest {
 protected:
  void SetUp() override {
    OperationsTest::SetUp();
    char pattern[] = "/tmp/hand-over-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    runtime_ = pattern;
    runtime_env_.emplace("XDG_RUNTIME_DIR", runtime_.c_str());
  }
  void TearDown() override {
    runtime_env_.reset();
    std::filesystem::remove_all(runtime_);
  }

  // The path a request line hands over; checks that the file is private and returns its text.
  std::string Inspect(const std::string& request, std::string_view kind, std::string_view prefix,
                      std::filesystem::path* path) {
    EXPECT_EQ(request.substr(0, kind.size() + 1), std::string(kind) + " ");
    *path = request.substr(kind.size() + 1);
    EXPECT_EQ(path->parent_path(), runtime_ / "direri");
    const std::string name = path->filename().string();
    EXPECT_EQ(name.substr(0, prefix.size()), prefix);
    EXPECT_EQ(name.substr(name.size() - 5), ".json");
    EXPECT_EQ(
        name.substr(prefix.size(), name.size() - prefix.size() - 5).find_first_not_of("0123456789"),
        std::string::npos);
    struct stat info {};
    EXPECT_EQ(::lstat(path->c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::ifstream in(*path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path runtime_;
  std::optional<testkit::ScopedEnv> runtime_env_;
};

TEST_F(HandOverTest, ImportCredentialHandsAPrivateFileAndRemovesIt) {
  auto saved = Async([&] {
    return config::ImportCredential(ctx_, "API_KEY", "  My   key ", "s3cr\"et", channel_);
  });
  std::filesystem::path path;
  EXPECT_EQ(Inspect(NextRequest(), "credentialImport", "direri-credential-import-", &path),
            R"({"key":"API_KEY","title":"My key","value":"s3cr\"et"})");
  Answer(R"({"request":"credentialImport","saved":true})");
  EXPECT_TRUE(saved.get());
  EXPECT_FALSE(std::filesystem::exists(path));

  // Gone as well when the app refuses, and when the request gives up.
  auto refused = Async([&] { return config::ImportCredential(ctx_, "K", "", "v", channel_); });
  Inspect(NextRequest(), "credentialImport", "direri-credential-import-", &path);
  Answer(
      R"({"request":"credentialImport","error":"only a workflow session can save a credential"})");
  EXPECT_EQ(refused.get().error().message(), "only a workflow session can save a credential");
  EXPECT_FALSE(std::filesystem::exists(path));

  auto unsaved = Async([&] { return config::ImportCredential(ctx_, "K", "", "v", channel_); });
  Inspect(NextRequest(), "credentialImport", "direri-credential-import-", &path);
  Answer(R"({"request":"credentialImport","saved":false})");
  EXPECT_EQ(unsaved.get().error().message(), "the direri Mac app did not save K");
  EXPECT_FALSE(std::filesystem::exists(path));

  auto timed_out = Async([&] { return config::ImportCredential(fast_, "K", "", "v", channel_); });
  Inspect(NextRequest(), "credentialImport", "direri-credential-import-", &path);
  EXPECT_EQ(timed_out.get().error().message(),
            "K: timed out waiting for the direri Mac app: context deadline exceeded");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(HandOverTest, GoogleSavesHandTheirRecordInAFile) {
  config::GoogleAccount account;
  account.Email = "a@b.example";
  account.RefreshToken = "r<t>";
  auto saved = Async([&] { return config::SaveGoogleAccount(ctx_, account, channel_); });
  std::filesystem::path path;
  EXPECT_EQ(
      Inspect(NextRequest(), "googleWorkspaceSave", "direri-google-save-", &path),
      R"({"account":{"email":"a@b.example","isDefault":false,"refreshToken":"r\u003ct\u003e","scopes":[]}})");
  Answer(R"({"request":"googleWorkspaceSave","googleWorkspace":{"accounts":[]}})");
  EXPECT_TRUE(saved.get());
  EXPECT_FALSE(std::filesystem::exists(path));

  config::GoogleOAuthClient client{"proj", "id", "secret"};
  auto failed = Async([&] { return config::SaveGoogleOAuthClient(ctx_, client, channel_); });
  EXPECT_EQ(Inspect(NextRequest(), "googleWorkspaceSave", "direri-google-save-", &path),
            R"({"client":{"clientId":"id","clientSecret":"secret","projectId":"proj"}})");
  Answer(
      R"({"request":"googleWorkspaceSave","error":"only a workflow session can save Google credentials"})");
  EXPECT_EQ(failed.get().error().message(), "only a workflow session can save Google credentials");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// Hand-over files that a killed process left are swept when the folder is opened for the next
// one: only regular files of ours, named like one and older than a minute.
TEST_F(HandOverTest, OpeningTheFolderSweepsStaleHandOverFilesOnly) {
  const std::filesystem::path dir = runtime_ / "direri";
  ASSERT_TRUE(base::EnsurePrivateDir(dir));
  const std::filesystem::path outside = runtime_ / "target.json";
  { std::ofstream(outside) << "not ours to remove"; }
  // Sets a file's (or a link's own) change time two minutes back.
  const auto age = [](const std::filesystem::path& path) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= 120;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
  };
  const auto file = [&](std::string_view name, bool stale) {
    const std::filesystem::path path = dir / name;
    { std::ofstream(path) << "{}"; }
    if (stale) age(path);
    return path;
  };
  const std::vector<std::filesystem::path> swept = {
      file("direri-credential-import-123.json", true),
      file("direri-google-save-4294967295.json", true),
  };
  std::vector<std::filesystem::path> kept = {
      file("direri-credential-import-456.json", false),
      file("direri-credential-import-12.json.bak", true),
      file("direri-credential-import-x1.json", true),
      file("direri-credential-import-.json", true),
      file("notes.json", true),
  };
  kept.push_back(dir / "direri-credential-import-77.json");
  std::filesystem::create_symlink(outside, kept.back());
  age(kept.back());
  age(outside);
  kept.push_back(dir / "direri-google-save-5.json");
  std::filesystem::create_directory(kept.back());
  age(kept.back());
  if (::geteuid() == 0) {  // a file of another user, which only root can make
    kept.push_back(file("direri-credential-import-88.json", true));
    ASSERT_EQ(::lchown(kept.back().c_str(), 4242, 4242), 0);
    age(kept.back());
  }

  auto saved = Async([&] { return config::ImportCredential(ctx_, "K", "", "v", channel_); });
  EXPECT_TRUE(NextRequest().starts_with("credentialImport "));
  Answer(R"({"request":"credentialImport","saved":true})");
  EXPECT_TRUE(saved.get());
  for (const auto& path : swept) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  for (const auto& path : kept) {
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path))) << path;
  }
  EXPECT_TRUE(std::filesystem::exists(outside));
}

TEST_F(HandOverTest, AFolderThatIsNotPrivateIsRefused) {
  const auto dir = runtime_ / "direri";
  std::filesystem::create_directory_symlink("/tmp", dir);
  const auto saved = config::ImportCredential(ctx_, "K", "", "v", channel_);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message(),
            "create temp credential file: private folder " + dir.string() + " is a symbolic link");
  EXPECT_EQ(output_.NextLine(0ms), "");
}

}  // namespace
