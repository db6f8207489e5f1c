#include "virir/internal/agents/llms/providers/sse_reader.h"

#include <algorithm>
#include <utility>

namespace providers {
namespace {

std::unexpected<base::Error> LineTooLong() {
  return base::Fail(kEventLineTooLong, "event stream line longer than " +
                                           std::to_string(providerSSEReader::kMaxLine) + " bytes");
}

}  // namespace

providerSSEReader::providerSSEReader(ByteSource source) : source_(std::move(source)) {
  buffer_.resize(kInitialBuffer);
}

base::Result<std::optional<std::string_view>> providerSSEReader::NextLine() {
  for (;;) {
    const std::string_view unread(buffer_.data() + start_, end_ - start_);
    const auto feed = unread.find('\n', scanned_);
    if (feed != std::string_view::npos) {
      std::string_view line = unread.substr(0, feed);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.size() > kMaxLine) return LineTooLong();
      start_ += feed + 1;
      scanned_ = 0;
      return line;
    }
    scanned_ = unread.size();
    // The line so far, less a carriage return that may end it, is already too long.
    if (unread.size() > kMaxLine + 1) return LineTooLong();
    if (eof_) {
      // The last line has no line feed; it ends no event, but may still be too long.
      std::string_view last = unread;
      if (last.ends_with('\r')) last.remove_suffix(1);
      if (last.size() > kMaxLine) return LineTooLong();
      return std::nullopt;
    }
    if (end_ == buffer_.size()) {
      // Full: the unread bytes move to the front, and when that frees nothing the buffer
      // doubles (the line bound above caps it).
      if (start_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= start_;
        start_ = 0;
      }
      if (end_ == buffer_.size()) buffer_.resize(std::min(buffer_.size() * 2, kMaxLine + 2));
    }
    const std::size_t room = buffer_.size() - end_;
    auto n = source_(std::span<char>(buffer_.data() + end_, room));
    if (n) end_ += std::min(*n, room);
    if (!n) return std::unexpected(n.error());
    if (*n == 0) eof_ = true;
  }
}

base::Result<std::optional<std::string>> providerSSEReader::Next() {
  if (failed_) return std::unexpected(*failed_);
  std::string data;
  bool has_data = false;
  for (;;) {
    auto line = NextLine();
    if (!line) {
      failed_ = line.error();
      return std::unexpected(line.error());
    }
    if (!*line) return std::nullopt;
    const std::string_view text = **line;
    if (text.empty()) {
      if (has_data) return data;
      continue;
    }
    if (text.front() == ':') continue;  // a comment
    const auto colon = text.find(':');
    if (text.substr(0, colon) != "data") continue;
    std::string_view value =
        colon == std::string_view::npos ? std::string_view() : text.substr(colon + 1);
    if (value.starts_with(' ')) value.remove_prefix(1);
    if (data.size() + value.size() + (has_data ? 1 : 0) > kMaxEventData) {
      failed_ = base::Error(kEventTooLarge, "event stream event longer than " +
                                                std::to_string(kMaxEventData) + " bytes");
      return std::unexpected(*failed_);
    }
    if (has_data) data.push_back('\n');
    data.append(value);
    has_data = true;
  }
}

}  // namespace providers
