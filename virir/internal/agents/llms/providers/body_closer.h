#pragma once

// Closes an answer body on every way out of a scope.

#include "platform/http/stream.h"

namespace providers {

class bodyCloser {
 public:
  explicit bodyCloser(platform::http::ResponseStream& body) : body_(body) {}
  ~bodyCloser() { body_.Close(); }
  bodyCloser(const bodyCloser&) = delete;
  bodyCloser& operator=(const bodyCloser&) = delete;

 private:
  platform::http::ResponseStream& body_;
};

}  // namespace providers
