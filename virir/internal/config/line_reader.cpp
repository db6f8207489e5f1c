#include "virir/internal/config/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace config {
namespace {

constexpr std::size_t kReadSize = 64 * 1024;

}  // namespace

void LineReader::Close() { fd_.Reset(); }

LineReader::Line LineReader::Next(std::size_t max_line, int stop_fd) {
  Line line;
  for (;;) {
    if (const std::size_t end = buffer_.find('\n', scanned_); end != std::string::npos) {
      const bool too_long = skipping_ || end > max_line;
      skipping_ = false;
      scanned_ = 0;
      if (too_long) {
        buffer_.erase(0, end + 1);
        line.outcome = Outcome::kTooLong;
        return line;
      }
      line.outcome = Outcome::kLine;
      line.text = buffer_.substr(0, end);
      line.newline = true;
      buffer_.erase(0, end + 1);
      return line;
    }
    if (buffer_.size() > max_line) skipping_ = true;
    if (skipping_) buffer_.clear();
    scanned_ = buffer_.size();
    if (ended_ || !fd_.valid()) {
      if (skipping_) {
        skipping_ = false;
        line.outcome = Outcome::kTooLong;
      } else if (!buffer_.empty()) {
        line.outcome = Outcome::kLine;
        line.text = std::exchange(buffer_, std::string());
        scanned_ = 0;
      } else {
        line.outcome = Outcome::kEnd;
      }
      return line;
    }
    if (stop_fd >= 0) {
      pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        line.outcome = Outcome::kFailed;
        line.error = errno;
        return line;
      }
      if (fds[1].revents != 0) {
        line.outcome = Outcome::kStopped;
        return line;
      }
    }
    char chunk[kReadSize];
    const ssize_t n = ::read(fd_.get(), chunk, sizeof(chunk));
    if (n < 0) {
      if (errno == EINTR) continue;
      line.outcome = Outcome::kFailed;
      line.error = errno;
      return line;
    }
    if (n == 0) {
      ended_ = true;
      continue;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace config
