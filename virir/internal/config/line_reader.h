#pragma once

#include <cstddef>
#include <string>

#include "base/posix/unique_fd.h"

namespace config {

// Reads lines from a file descriptor that it owns, with a buffer that may hold bytes beyond the
// line just returned; moving the reader hands those bytes on with the descriptor.
class LineReader {
 public:
  // How a call to Next ended.
  enum class Outcome {
    kLine,     // a line; `newline` tells whether it ended with one or with the input
    kTooLong,  // a line longer than the limit was skipped, through its newline
    kEnd,      // the input has ended and every byte was returned
    kFailed,   // a read failed (`error` holds errno)
    kStopped,  // the stop descriptor became readable
  };
  struct Line {
    Outcome outcome = Outcome::kEnd;
    std::string text;  // the line without its newline
    bool newline = false;
    int error = 0;
  };

  LineReader() = default;
  explicit LineReader(int fd) : fd_(fd) {}

  int fd() const { return fd_.get(); }

  // The next line, at most `max_line` bytes long (not counting its newline); longer lines are
  // read through and dropped without holding them. With `stop_fd`, waits for either descriptor
  // and returns kStopped as soon as `stop_fd` is readable.
  Line Next(std::size_t max_line, int stop_fd = -1);

  // Closes the descriptor now.
  void Close();

 private:
  base::posix::UniqueFd fd_;
  std::string buffer_;
  std::size_t scanned_ = 0;  // the bytes of buffer_ known to hold no newline
  bool skipping_ = false;    // inside a line that is too long
  bool ended_ = false;
};

}  // namespace config
