#pragma once

// A reader of server-sent events over a response body: each event's "data" lines joined with
// line feeds; every other field and comment lines are skipped. Lines end at a line feed (a
// carriage return before it is dropped) and hold up to 64 MiB; an event's data up to 64 MiB.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "virir/internal/agents/llms/providers/bounded_lines.h"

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
  using ByteSource = boundedLineReader::ByteSource;

  explicit providerSSEReader(ByteSource source);

  // The data of the next event; none at the end of the stream (a half event at the end is
  // dropped); the source's error, kEventLineTooLong or kEventTooLarge. After an error every
  // later call fails alike.
  base::Result<std::optional<std::string>> Next();

 private:
  // The lines; the last one has no line feed, ends no event and is dropped.
  boundedLineReader lines_;
  std::optional<base::Error> failed_;
};

}  // namespace providers
