#include "virir/internal/agents/llms/providers/chat_completions_stream.h"

#include <algorithm>
#include <utility>

#include "base/text.h"
#include "virir/internal/agents/llms/providers/chat_completions_wire.h"

namespace providers {

chatCompletionsLineReader::chatCompletionsLineReader(ByteSource source, std::size_t initial_buffer,
                                                     std::size_t max_line)
    : source_(std::move(source)), max_line_(max_line) {
  // Room for the longest line with its carriage return and line feed is the most it needs.
  buffer_.resize(std::max<std::size_t>(1, std::min(initial_buffer, max_line + 2)));
}

base::Result<std::optional<std::string_view>> chatCompletionsLineReader::Next() {
  if (failed_) return std::unexpected(*failed_);
  const auto fail = [this](base::Error error) -> std::unexpected<base::Error> {
    failed_ = error;
    return std::unexpected(std::move(error));
  };
  const auto too_long = [this, &fail] {
    return fail(base::Error(kEventLineTooLong, "event stream line longer than " +
                                                   std::to_string(max_line_) + " bytes"));
  };
  for (;;) {
    const std::string_view unread(buffer_.data() + start_, end_ - start_);
    const auto feed = unread.find('\n', scanned_);
    if (feed != std::string_view::npos) {
      std::string_view line = unread.substr(0, feed);
      if (line.ends_with('\r')) line.remove_suffix(1);
      if (line.size() > max_line_) return too_long();
      start_ += feed + 1;
      scanned_ = 0;
      return line;
    }
    scanned_ = unread.size();
    // The line so far, less a carriage return that may end it, is already too long.
    if (unread.size() > max_line_ + 1) return too_long();
    if (eof_) {
      if (unread.empty()) return std::nullopt;
      std::string_view last = unread;
      if (last.ends_with('\r')) last.remove_suffix(1);
      if (last.size() > max_line_) return too_long();
      start_ = end_;
      scanned_ = 0;
      return last;
    }
    if (end_ == buffer_.size()) {
      // Full: the unread bytes move to the front, and when that frees nothing the buffer
      // doubles (the line bound caps it).
      if (start_ > 0) {
        std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(start_),
                  buffer_.begin() + static_cast<std::ptrdiff_t>(end_), buffer_.begin());
        end_ -= start_;
        start_ = 0;
      }
      if (end_ == buffer_.size()) buffer_.resize(std::min(buffer_.size() * 2, max_line_ + 2));
    }
    const std::size_t room = buffer_.size() - end_;
    base::Result<std::size_t> n = source_(std::span<char>(buffer_.data() + end_, room));
    if (!n) return fail(n.error());
    end_ += std::min(*n, room);
    if (*n == 0) eof_ = true;
  }
}

chatStreamLine classifyChatStreamLine(std::string_view line, chatStreamFraming framing) {
  using Kind = chatStreamLine::Kind;
  std::string_view rest;
  if (framing == chatStreamFraming::kTrimmed) {
    line = base::TrimSpace(line);
    if (!line.starts_with(chat_wire::kDataField)) return {};
    rest = base::TrimSpace(line.substr(chat_wire::kDataField.size()));
    if (rest.empty()) return {};
  } else {
    if (!line.starts_with(chat_wire::kDataPrefix)) return {};
    rest = line.substr(chat_wire::kDataPrefix.size());
  }
  if (rest == chat_wire::kDone) return {.kind = Kind::kDone, .chunk = {}};
  return {.kind = Kind::kChunk, .chunk = rest};
}

chatCompletionsStream::chatCompletionsStream(chatCompletionsLineReader::ByteSource source,
                                             chatStreamFraming framing, std::size_t initial_buffer,
                                             std::size_t max_line)
    : lines_(std::move(source), initial_buffer, max_line), framing_(framing) {}

base::Result<std::optional<std::string_view>> chatCompletionsStream::NextChunk() {
  while (!done_) {
    base::Result<std::optional<std::string_view>> line = lines_.Next();
    if (!line) return std::unexpected(line.error());
    if (!*line) break;
    const chatStreamLine read = classifyChatStreamLine(**line, framing_);
    if (read.kind == chatStreamLine::Kind::kDone) break;
    if (read.kind == chatStreamLine::Kind::kChunk) return read.chunk;
  }
  done_ = true;
  return std::nullopt;
}

void appendChatStreamDelta(chatStreamText& text, std::string_view reasoning,
                           std::string_view content, const DeltaCallback& on_delta) {
  if (!reasoning.empty()) {
    text.thinking.append(reasoning);
    if (on_delta) on_delta(StreamDelta{StreamDeltaType::Thinking, std::string(reasoning), nullptr});
  }
  if (!content.empty()) {
    text.response.append(content);
    if (on_delta) on_delta(StreamDelta{StreamDeltaType::Text, std::string(content), nullptr});
  }
}

}  // namespace providers
