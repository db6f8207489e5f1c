#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/agents/handlers/line_editor.h"
#include "virir/internal/config/line_reader.h"

namespace handlers {

// The line editor of a session started from a terminal: plain lines from a descriptor (standard
// input), read one call at a time. Each read ends with its context.
class TerminalLineEditor final : public LineEditor {
 public:
  // The longest line taken; a longer one is read through and refused.
  static constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;

  // The session's prompt: "> " in green.
  static constexpr char kSessionPrompt[] = "\x1b[32m> \x1b[0m";

  // Reads from a duplicate of `fd`, writing `prompt` to standard output before each read.
  // Fails with "open line editor: %s" (the system's reason).
  static base::Result<std::unique_ptr<TerminalLineEditor>> Open(int fd, std::string prompt = "");

  bool Reads() const override { return true; }
  // Fails with "input line longer than 1048576 bytes", "end of input", "read input: %s" or the
  // context's error.
  base::Result<std::string> ReadLine(const base::Context& ctx) override;
  // The terminal echoes what is typed; there is no line of ours to redraw.
  void RedrawIfReading() override {}

 private:
  TerminalLineEditor(int fd, std::string prompt) : prompt_(std::move(prompt)), reader_(fd) {}

  const std::string prompt_;
  std::mutex mutex_;  // one read at a time
  config::LineReader reader_;
};

}  // namespace handlers
