#pragma once

// A reader of server-sent events over a response body: each event's "data" lines joined with
// line feeds; every other field and comment lines are skipped. Lines end at a line feed (a
// carriage return before it is dropped) and hold up to 64 MiB; an event's data up to 64 MiB.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.h"

namespace providers {

// A line of an event stream longer than the reader accepts.
inline constexpr base::ErrorKind kEventLineTooLong{"event stream line too long"};
// An event whose data lines together exceed what the reader keeps.
inline constexpr base::ErrorKind kEventTooLarge{"event stream event too large"};

class providerSSEReader {
 public:
  static constexpr std::size_t kInitialBuffer = 64 << 10;
  static constexpr std::size_t kMaxLine = 64 << 20;
  static constexpr std::size_t kMaxEventData = 64 << 20;

  // Gives the next bytes of the body into the span and returns how many; 0 at the end.
  using ByteSource = std::function<base::Result<std::size_t>(std::span<char>)>;

  explicit providerSSEReader(ByteSource source);

  // The data of the next event; none at the end of the stream (a half event at the end is
  // dropped); the source's error, kEventLineTooLong or kEventTooLarge. After an error every
  // later call fails alike.
  base::Result<std::optional<std::string>> Next();

 private:
  // The next line without its line feed (valid until the next call); none at the end.
  base::Result<std::optional<std::string_view>> NextLine();

  ByteSource source_;
  std::string buffer_;     // read bytes are [start_, end_); the rest is room
  std::size_t start_ = 0;  // where the unread lines begin in buffer_
  std::size_t end_ = 0;
  std::size_t scanned_ = 0;  // bytes from start_ known to hold no line feed
  bool eof_ = false;
  std::optional<base::Error> failed_;
};

}  // namespace providers
