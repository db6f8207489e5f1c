#include "virir/internal/config/load.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "base/posix/errno_error.h"
#include "base/posix/unique_fd.h"
#include "base/text.h"
#include "virir/core/log/standard.h"

namespace config {
namespace {

std::atomic<bool> launched_with_payload{false};

}  // namespace

bool LaunchedWithPayload() { return launched_with_payload.load(); }

base::Result<PayloadReading> ReadStdinPayload(int fd, const base::Context& ctx) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    return std::unexpected(
        base::posix::ErrnoError("stat", "/dev/stdin", errno).Wrap("failed to stat stdin"));
  }
  if (S_ISCHR(info.st_mode)) return base::Fail("stdin is a terminal, no piped data");

  // The saved input is close-on-exec from the start, so that no child ever inherits it, and
  // above the three standard descriptors even when one of them is closed.
  const int saved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (saved < 0) return base::Fail("failed to dup stdin: " + base::posix::ErrnoText(errno));
  LineReader input(saved);

  const base::posix::UniqueFd null(::open("/dev/null", O_RDONLY | O_CLOEXEC));
  if (!null.valid()) {
    return std::unexpected(
        base::posix::ErrnoError("open", "/dev/null", errno).Wrap("failed to open /dev/null"));
  }
  if (::dup2(null.get(), fd) < 0) {
    return base::Fail("failed to dup2 /dev/null to stdin: " + base::posix::ErrnoText(errno));
  }
  launched_with_payload.store(true);

  // The wait for the line ends when ctx is cancelled (a stop signal while the desktop app has
  // not written yet, or never will): the registration wakes the read through `stop`.
  const base::posix::UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!stop.valid()) {
    return base::Fail("failed to read from saved stdin: eventfd: " + base::posix::ErrnoText(errno));
  }
  const base::Context::Registration on_cancel = ctx.OnCancel([fd = stop.get()] {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof(one));
  });
  LineReader::Line line;
  if (!ctx.Done()) line = input.Next(kMaxPayloadLine, stop.get());
  if (ctx.Done()) {
    return std::unexpected(ctx.Err()->Wrap("failed to read from saved stdin"));
  }
  switch (line.outcome) {
    case LineReader::Outcome::kFailed:
      return std::unexpected(base::posix::ErrnoError("read", "saved-stdin", line.error)
                                 .Wrap("failed to read from saved stdin"));
    case LineReader::Outcome::kTooLong:
      return base::Fail("failed to read from saved stdin: the payload line is longer than " +
                        std::to_string(kMaxPayloadLine) + " bytes");
    case LineReader::Outcome::kLine:
    case LineReader::Outcome::kEnd:
    case LineReader::Outcome::kStopped:  // only with ctx done, above
      break;
  }
  if (base::IsBlank(line.text)) return base::Fail("stdin is empty");

  base::Result<StdinPayload> payload = DecodeStdinPayload(line.text);
  if (!payload) return std::unexpected(payload.error().Wrap("failed to parse stdin JSON"));
  if (auto sendable = CheckSendableValues(*payload); !sendable) {
    return std::unexpected(sendable.error());
  }

  PayloadReading reading{*std::move(payload), std::nullopt};
  if (line.newline) reading.rest.emplace(std::move(input));
  return reading;
}

base::Result<Config> LoadRequiredFrom(int fd, CredentialChannel& channel,
                                      const base::Context& ctx) {
  base::Result<PayloadReading> reading = ReadStdinPayload(fd, ctx);
  if (!reading) return std::unexpected(reading.error());
  // Building the configuration sets ACCESS_TOKEN and DIRERI_ENVIRONMENT, which is safe only
  // while no other thread reads the environment (the signal watcher does not): the credential
  // listener therefore starts after it, not as soon as the payload line has been read.
  Config config = ConfigFromStdinPayload(reading->payload);
  if (reading->rest) channel.Listen(*std::move(reading->rest));
  return config;
}

base::Result<Config> LoadRequiredFromStdin(const base::Context& ctx) {
  return LoadRequiredFrom(STDIN_FILENO, CredentialChannel::Process(), ctx);
}

Config LoadFromStdin(const base::Context& ctx) {
  base::Result<Config> config = LoadRequiredFromStdin(ctx);
  if (!config)
    core::log::PrintFatal("Error loading config from stdin: " + config.error().message());
  return *std::move(config);
}

}  // namespace config
