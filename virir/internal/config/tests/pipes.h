#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "base/posix/io.h"
#include "base/posix/unique_fd.h"

namespace config_test {

// A pipe whose ends close with it.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) == 0) {
      read_.Reset(fds[0]);
      write_.Reset(fds[1]);
    }
  }

  int read_fd() const { return read_.get(); }
  int write_fd() const { return write_.get(); }
  // Hands the read end over (its new owner closes it).
  int ReleaseRead() { return read_.Release(); }
  void CloseRead() { read_.Reset(); }
  void CloseWrite() { write_.Reset(); }

  bool Write(std::string_view bytes) { return base::posix::WriteAll(write_.get(), bytes) == 0; }

  // Reads what arrives until `done(text)` holds or nothing more comes for `patience` of real
  // time (a safety net against a hang, never a measured wait).
  template <typename Done>
  std::string ReadUntil(Done done, std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    while (!done(buffer_)) {
      pollfd fd{read_.get(), POLLIN, 0};
      if (::poll(&fd, 1, static_cast<int>(patience.count())) <= 0) break;
      char chunk[4096];
      const ssize_t n = ::read(read_.get(), chunk, sizeof(chunk));
      if (n <= 0) break;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
    return buffer_;
  }

  // Takes the next complete line ("\n"-ended) out of what was read, reading more as needed;
  // empty lines are skipped. Empty when none came.
  std::string NextLine(std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    for (;;) {
      ReadUntil([](const std::string& text) { return text.find('\n') != std::string::npos; },
                patience);
      const size_t end = buffer_.find('\n');
      if (end == std::string::npos) return {};
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      if (!line.empty()) return line;
    }
  }

  const std::string& buffered() const { return buffer_; }

 private:
  base::posix::UniqueFd read_;
  base::posix::UniqueFd write_;
  std::string buffer_;
};

}  // namespace config_test
