#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace platform::process {

// Splits a child's output, read in pieces, into lines: a line feed ends a line, a CR before it
// is dropped, and a line of more than `max_line` bytes fails.
class LineSplitter {
 public:
  enum class Status { kMore, kTooLong, kStopped };

  explicit LineSplitter(std::size_t max_line) : max_line_(max_line) {}

  // Calls `line(std::string)` for each complete line in `bytes` until it returns false
  // (kStopped). kTooLong once the line being gathered passes the limit.
  template <typename LineFn>
  Status Add(std::string_view bytes, LineFn&& line) {
    while (!bytes.empty()) {
      const std::size_t end = bytes.find('\n');
      pending_.append(bytes.substr(0, end));
      if (pending_.size() > max_line_) return Status::kTooLong;
      if (end == std::string_view::npos) return Status::kMore;
      if (!line(Take())) return Status::kStopped;
      bytes.remove_prefix(end + 1);
    }
    return Status::kMore;
  }

  // The last line, when the output ended without a line feed.
  std::optional<std::string> Rest() {
    if (pending_.empty()) return std::nullopt;
    return Take();
  }

 private:
  std::string Take() {
    std::string line = std::exchange(pending_, std::string());
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

  std::size_t max_line_;
  std::string pending_;
};

}  // namespace platform::process
