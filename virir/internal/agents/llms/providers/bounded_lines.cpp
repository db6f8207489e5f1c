#include "virir/internal/agents/llms/providers/bounded_lines.h"

#include <algorithm>
#include <utility>

namespace providers {

boundedLineReader::boundedLineReader(ByteSource source, const lineRules& rules)
    : source_(std::move(source)),
      rules_(rules),
      // Room for the longest line with its carriage return and line feed is the most it needs;
      // a byte more than that shows a line too long.
      capacity_(rules.max_line + (rules.drop_carriage_return ? 2 : 1)) {
  buffer_.resize(std::max<std::size_t>(1, std::min(rules.initial_buffer, capacity_)));
}

std::unexpected<base::Error> boundedLineReader::Fail(base::Error error) {
  failed_ = error;
  return std::unexpected(std::move(error));
}

std::unexpected<base::Error> boundedLineReader::TooLong() {
  std::string text = std::string(rules_.too_long_name) + " longer than " +
                     std::to_string(rules_.max_line) + " bytes";
  return Fail(rules_.too_long != nullptr ? base::Error(*rules_.too_long, std::move(text))
                                         : base::Error(std::move(text)));
}

base::Result<std::optional<std::string_view>> boundedLineReader::Next() {
  if (failed_) return std::unexpected(*failed_);
  const auto trimmed = [this](std::string_view line) {
    if (rules_.drop_carriage_return && line.ends_with('\r')) line.remove_suffix(1);
    return line;
  };
  for (;;) {
    const std::string_view unread(buffer_.data() + start_, end_ - start_);
    const auto feed = unread.find('\n', scanned_);
    if (feed != std::string_view::npos) {
      const std::string_view line = trimmed(unread.substr(0, feed));
      if (line.size() > rules_.max_line) return TooLong();
      start_ += feed + 1;
      scanned_ = 0;
      return line;
    }
    scanned_ = unread.size();
    // The line so far, less a carriage return that may end it, is already too long.
    if (unread.size() >= capacity_) return TooLong();
    if (eof_) {
      const std::string_view last = trimmed(unread);
      if (last.size() > rules_.max_line) return TooLong();
      if (!rules_.keep_unended_line || unread.empty()) return std::nullopt;
      start_ = end_;
      scanned_ = 0;
      return last;
    }
    if (end_ == buffer_.size()) {
      // Full: the unread bytes move to the front, and when that frees nothing the buffer
      // doubles (the capacity caps it).
      if (start_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= start_;
        start_ = 0;
      }
      if (end_ == buffer_.size()) buffer_.resize(std::min(buffer_.size() * 2, capacity_));
    }
    const std::size_t room = buffer_.size() - end_;
    base::Result<std::size_t> n = source_(std::span<char>(buffer_.data() + end_, room));
    if (!n) return Fail(n.error());
    end_ += std::min(*n, room);
    if (*n == 0) eof_ = true;
  }
}

}  // namespace providers
