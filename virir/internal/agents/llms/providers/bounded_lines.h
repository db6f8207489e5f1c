#pragma once

// A body read line by line with each line bounded while it is read, never after buffering:
// the one line reader under the event-stream, chat-completions and JSON-lines readers, each
// with its own framing rules and limits.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace providers {

// How a reader cuts a body into lines.
struct lineRules {
  std::size_t initial_buffer = 0;  // the buffer's first size; it grows to hold the longest line
  std::size_t max_line = 0;        // the most bytes of a line
  // A carriage return before the line feed (or at the end of the body) is no part of the line
  // and does not count towards the bound.
  bool drop_carriage_return = true;
  // The bytes after the last line feed are a line too; otherwise they are dropped (after the
  // bound is checked).
  bool keep_unended_line = true;
  // A line over the bound fails with this kind and "<too_long_name> longer than N bytes".
  const base::ErrorKind* too_long = nullptr;
  std::string_view too_long_name;
};

class boundedLineReader {
 public:
  // Gives the next bytes of the body into the span and returns how many; 0 at the end.
  using ByteSource = std::function<base::Result<std::size_t>(std::span<char>)>;

  boundedLineReader(ByteSource source, const lineRules& rules);

  // The next line without its line feed (valid until the next call); none at the end of the
  // body; the source's error or the rules' too-long error. After an error every later call
  // fails alike.
  base::Result<std::optional<std::string_view>> Next();

 private:
  std::unexpected<base::Error> Fail(base::Error error);
  std::unexpected<base::Error> TooLong();

  ByteSource source_;
  lineRules rules_;
  std::size_t capacity_;   // the most the buffer grows to: one byte past the longest line's
  std::string buffer_;     // read bytes are [start_, end_); the rest is room
  std::size_t start_ = 0;  // where the unread lines begin in buffer_
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
  bool eof_ = false;
  std::optional<base::Error> failed_;
};

}  // namespace providers
