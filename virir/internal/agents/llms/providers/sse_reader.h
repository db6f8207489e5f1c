#pragma once

// A reader of server-sent events over a response body: each event's "data" lines joined with
// line feeds; every other field and comment lines are skipped. Lines up to 64 MiB.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "base/error.h"

namespace providers {

// A line of an event stream longer than the reader accepts.
inline constexpr base::ErrorKind kEventLineTooLong{"event stream line too long"};

class providerSSEReader {
 public:
  static constexpr std::size_t kInitialBuffer = 64 << 10;
  static constexpr std::size_t kMaxLine = 64 << 20;

  // Gives the next bytes of the body into the span and returns how many; 0 at the end.
  using ByteSource = std::function<base::Result<std::size_t>(std::span<char>)>;

  explicit providerSSEReader(ByteSource source);

  // The data of the next event; none at the end of the stream (a half event at the end is
  // dropped); the source's error, or kEventLineTooLong.
  base::Result<std::optional<std::string>> Next();

 private:
  ByteSource source_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool eof_ = false;
};

}  // namespace providers
