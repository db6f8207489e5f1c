#pragma once

// An answer whose body the caller pulls on its own thread, for long streams (model replies
// sent as server-sent events or JSON lines): the head is returned once it has arrived, and
// each Read hands over the next bytes of the body. Same rules as Send: only http and https,
// redirects never followed, the context's end stops the transfer at once, errors never repeat
// the address or a header value.

#include <cstddef>
#include <memory>
#include <span>

#include "base/context.h"
#include "base/error.h"
#include "platform/http/client.h"

namespace platform::http {

class ResponseStream {
 public:
  virtual ~ResponseStream() = default;

  // The status line and header fields of the final answer.
  virtual const ResponseHead& head() const = 0;
  // Copies the next bytes of the body into `buffer` and returns how many; 0 at the end of the
  // body. Waits for bytes on the caller's thread. Fails when the transfer fails
  // (kTransferFailed), the stream was closed, or the context given to Open ends (its own
  // error).
  virtual base::Result<std::size_t> Read(std::span<char> buffer) = 0;
  // Stops the transfer and frees the connection; later reads fail. Safe to call more than once
  // and from another thread than a blocked Read, which it ends.
  virtual void Close() = 0;
};

// Sends `request` and returns once the head of the final answer has arrived, with its body
// still to be read. Fails as Send does, and also refuses an address that is not an http or
// https URL before anything is sent (kBadRequest); the context bounds the whole life of the
// stream. The request's body is copied.
base::Result<std::unique_ptr<ResponseStream>> Open(const base::Context& ctx,
                                                   const Request& request);

}  // namespace platform::http
