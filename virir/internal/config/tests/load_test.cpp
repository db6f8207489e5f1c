#include "virir/internal/config/load.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "base/posix/io.h"
#include "base/posix/unique_fd.h"
#include "virir/internal/config/tests/pipes.h"

namespace {

using config_test::Pipe;

// Reads a payload from a pipe that holds `input` and is then closed.
base::Result<config::PayloadReading> ReadFrom(const std::string& input) {
  Pipe pipe;
  EXPECT_TRUE(pipe.Write(input));
  pipe.CloseWrite();
  return config::ReadStdinPayload(pipe.read_fd());
}

// Reads a payload from an unlinked regular file that holds `input`.
base::Result<config::PayloadReading> ReadFromFile(const std::string& input) {
  char path[] = "/tmp/payload-test-XXXXXX";
  const base::posix::UniqueFd fd(::mkstemp(path));
  EXPECT_TRUE(fd.valid());
  ::unlink(path);
  EXPECT_EQ(base::posix::WriteAll(fd.get(), input), 0);
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_SET), 0);
  return config::ReadStdinPayload(fd.get());
}

TEST(ReadStdinPayloadTest, TakesTheFirstLineAndKeepsTheRestForTheChannel) {
  Pipe pipe;
  ASSERT_TRUE(pipe.Write("{\"userId\":\"u\"}\n{\"request\":\"x\"}\nsecond"));
  pipe.CloseWrite();
  auto reading = config::ReadStdinPayload(pipe.read_fd());
  ASSERT_TRUE(reading) << reading.error().message();
  EXPECT_EQ(reading->payload.UserID, "u");
  EXPECT_TRUE(config::LaunchedWithPayload());
  ASSERT_TRUE(reading->rest);
  // The saved input is a new descriptor, close-on-exec, above the standard three.
  EXPECT_GT(reading->rest->fd(), 2);
  EXPECT_EQ(::fcntl(reading->rest->fd(), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  auto line = reading->rest->Next(1024);
  EXPECT_EQ(line.text, "{\"request\":\"x\"}");
  line = reading->rest->Next(1024);
  EXPECT_EQ(line.text, "second");
  EXPECT_FALSE(line.newline);
  EXPECT_EQ(reading->rest->Next(1024).outcome, config::LineReader::Outcome::kEnd);

  // The descriptor read from now holds /dev/null, and reading it again is refused.
  struct stat info {};
  ASSERT_EQ(::fstat(pipe.read_fd(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  const auto again = config::ReadStdinPayload(pipe.read_fd());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message(), "stdin is a terminal, no piped data");
}

TEST(ReadStdinPayloadTest, APayloadWithoutNewlineLeavesNoChannel) {
  auto reading = ReadFrom("{\"env\":\"local\"}");
  ASSERT_TRUE(reading) << reading.error().message();
  EXPECT_EQ(reading->payload.Env, "local");
  EXPECT_FALSE(reading->rest);
}

TEST(ReadStdinPayloadTest, ReportsEachFailure) {
  struct Case {
    std::string input;
    std::string error;
  };
  const Case cases[] = {
      {"", "stdin is empty"},
      {"\n{\"env\":\"local\"}\n", "stdin is empty"},
      {" \t \r\n", "stdin is empty"},
      {"   ", "stdin is empty"},
      {"{\"env\":\"local\"} {}\n",
       "failed to parse stdin JSON: parse error at line 1, column 17: syntax error while parsing "
       "value - unexpected '{'; expected "
       "end of input"},
      {"{\"env\":1}\n",
       "failed to parse stdin JSON: json: cannot unmarshal number 1 into field env of type "
       "string"},
  };
  for (const Case& c : cases) {
    const auto reading = ReadFrom(c.input);
    ASSERT_FALSE(reading) << c.input;
    EXPECT_EQ(reading.error().message(), c.error) << c.input;
  }

  const auto too_long = ReadFromFile(std::string(config::kMaxPayloadLine + 1, ' ') + "{}\n");
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().message(),
            "failed to read from saved stdin: the payload line is longer than 67108864 bytes");

  const auto closed = config::ReadStdinPayload(1000);
  ASSERT_FALSE(closed);
  EXPECT_EQ(closed.error().message(), "failed to stat stdin: stat /dev/stdin: bad file descriptor");
}

// The payload line is bounded while it is read, by the reader it is read with: a line of
// exactly kMaxPayloadLine bytes is read whole, one byte more is read through and refused (the
// payload's error for it is in ReportsEachFailure), and the reader goes on at the next line.
// Each line comes through a pipe, written in pieces by a thread.
TEST(ReadStdinPayloadTest, ALineAtThePayloadLimitIsReadAndOneByteMoreIsRefused) {
  std::signal(SIGPIPE, SIG_IGN);
  const std::string piece(std::size_t{1} << 20, 'x');
  for (const std::size_t size : {config::kMaxPayloadLine, config::kMaxPayloadLine + 1}) {
    Pipe pipe;
    std::thread writer([&] {
      bool written = true;
      for (std::size_t left = size; written && left > 0;) {
        const std::size_t n = std::min(left, piece.size());
        written = pipe.Write(std::string_view(piece).substr(0, n));
        left -= n;
      }
      EXPECT_TRUE(written && pipe.Write("\nnext\n")) << size;
      pipe.CloseWrite();
    });
    config::LineReader reader(pipe.ReleaseRead());
    const config::LineReader::Line line = reader.Next(config::kMaxPayloadLine);
    writer.join();
    if (size == config::kMaxPayloadLine) {
      EXPECT_EQ(line.outcome, config::LineReader::Outcome::kLine);
      EXPECT_EQ(line.text.size(), size);
      EXPECT_TRUE(line.newline);
    } else {
      EXPECT_EQ(line.outcome, config::LineReader::Outcome::kTooLong);
      EXPECT_TRUE(line.text.empty());
    }
    EXPECT_EQ(reader.Next(config::kMaxPayloadLine).text, "next") << size;
  }
}

// Cancelling the context ends a read that waits for a payload that does not come.
TEST(ReadStdinPayloadTest, CancellationEndsTheWaitForThePayload) {
  Pipe pipe;  // kept open, never written
  auto [ctx, cancel] = base::Context().WithCancel();
  std::thread canceller([&cancel = cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel();
  });
  const auto reading = config::ReadStdinPayload(pipe.read_fd(), ctx);
  canceller.join();
  ASSERT_FALSE(reading);
  EXPECT_EQ(reading.error().message(), "failed to read from saved stdin: context canceled");
  EXPECT_TRUE(reading.error().Is(base::kCanceled));
}

TEST(ReadStdinPayloadTest, AcceptsARegularFile) {
  auto reading = ReadFromFile("{\"serviceName\":\"svc\"}\n");
  ASSERT_TRUE(reading) << reading.error().message();
  EXPECT_EQ(reading->payload.ServiceName, "svc");
  EXPECT_TRUE(reading->rest);
}

TEST(LoadRequiredFromTest, OpensTheChannelOnlyWhenThePayloadLineEnded) {
  Pipe output;
  {
    config::CredentialChannel channel(output.write_fd());
    Pipe input;
    ASSERT_TRUE(input.Write("{\"accessToken\":\"tok\",\"env\":\"local\"}\n"));
    const auto config = config::LoadRequiredFrom(input.read_fd(), channel);
    ASSERT_TRUE(config) << config.error().message();
    EXPECT_EQ(config->ZeruAccessToken, "tok");
    EXPECT_TRUE(channel.Available());
    input.CloseWrite();  // the app closes the agent's input: the channel closes for good
    for (int i = 0; i < 2000 && channel.Available(); ++i) ::usleep(1000);
    EXPECT_FALSE(channel.Available());
  }
  {
    config::CredentialChannel channel(output.write_fd());
    Pipe input;
    ASSERT_TRUE(input.Write("{\"env\":\"local\"}"));
    input.CloseWrite();
    ASSERT_TRUE(config::LoadRequiredFrom(input.read_fd(), channel));
    EXPECT_FALSE(channel.Available());
  }
}

}  // namespace
