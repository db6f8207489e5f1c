#pragma once

#include <cstddef>
#include <optional>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/config/config.h"
#include "virir/internal/config/credential_channel.h"
#include "virir/internal/config/line_reader.h"
#include "virir/internal/config/stdin_payload.h"

// Reading the launch payload from standard input, first thing in the `zeru` and `coding-thread`
// commands, before any thread exists but the signal watcher.
namespace config {

// The longest payload line read.
inline constexpr std::size_t kMaxPayloadLine = std::size_t{64} << 20;

// Whether standard input has been moved aside for a launch payload (set before the payload is
// read, and kept when reading it fails).
bool LaunchedWithPayload();

// Reads the payload and builds the configuration; the reading error unchanged on failure. When
// the payload line ended with a newline, the rest of the input becomes the credential channel.
// Cancelling `ctx` ends a read that waits for the payload ("failed to read from saved stdin:
// context canceled"). Call it first thing, before any thread starts that reads the environment:
// it sets environment variables.
base::Result<Config> LoadRequiredFromStdin(const base::Context& ctx = base::Context());

// The same; on failure it logs "Error loading config from stdin: <error>" and ends the process
// with exit status 1.
Config LoadFromStdin(const base::Context& ctx = base::Context());

// The reading steps on descriptor `fd` (0 for the commands): refuses a character device (a
// terminal or /dev/null), moves the input aside to a new close-on-exec descriptor, puts
// /dev/null on `fd`, sets the payload flag, and reads and decodes the first line, until
// `ctx` is cancelled. The remaining input, with whatever was read beyond the line, is returned
// when the line ended with a newline, and closed otherwise. A payload that CheckSendableValues
// refuses fails with its error.
struct PayloadReading {
  StdinPayload payload;
  std::optional<LineReader> rest;
};
base::Result<PayloadReading> ReadStdinPayload(int fd, const base::Context& ctx = base::Context());

// LoadRequiredFromStdin on descriptor `fd`, handing the rest of the input to `channel`.
base::Result<Config> LoadRequiredFrom(int fd, CredentialChannel& channel,
                                      const base::Context& ctx = base::Context());

}  // namespace config
