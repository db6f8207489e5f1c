#pragma once

// The fuzz input as a response body handed over a few bytes at a time, so that the readers'
// lines and events straddle reads.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "virir/internal/agents/llms/providers/bounded_lines.h"

namespace providers::fuzzing {

// The bytes of `body` (which must outlive the source) in pieces of at most `piece` bytes, then
// the end.
inline boundedLineReader::ByteSource PieceSource(std::string_view body, std::size_t piece) {
  return [body, piece](std::span<char> buffer) mutable -> base::Result<std::size_t> {
    const std::size_t n = std::min({piece, buffer.size(), body.size()});
    std::copy_n(body.data(), n, buffer.data());
    body.remove_prefix(n);
    return n;
  };
}

}  // namespace providers::fuzzing
