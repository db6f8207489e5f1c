#pragma once

// Errors of the model back-ends that callers test for by kind, whatever context wraps them.

#include <string>
#include <string_view>

#include "base/error.h"

namespace providers {

// The input is longer than the model accepts. A back-end that learns this returns an error of
// this kind whose text begins with "context window exceeded: ".
inline constexpr base::ErrorKind ErrContextWindowExceeded{"context window exceeded"};

// A reply stream ended before its end was announced (the connection closed mid-reply).
inline constexpr base::ErrorKind ErrUnexpectedEOF{"unexpected EOF"};

// "context window exceeded: <detail>", of kind ErrContextWindowExceeded.
inline base::Error ContextWindowExceeded(std::string_view detail) {
  std::string text(ErrContextWindowExceeded.name());
  if (!detail.empty()) text += ": " + std::string(detail);
  return base::Error(ErrContextWindowExceeded, std::move(text));
}

}  // namespace providers
