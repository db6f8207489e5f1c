#pragma once

// One request whose answer's body is read whole, up to a cap checked while the body streams in.

#include <cstddef>
#include <string>

#include "base/context.h"
#include "base/error.h"
#include "platform/http/client.h"

namespace platform::http {

struct FetchedResponse {
  ResponseHead head;
  std::string body;  // at most the cap's bytes
  bool cut = false;  // the body went on past the cap; the rest was not read
};

// Sends `request` and reads the body into memory, stopping once more than `max_body` bytes
// arrived (the answer is then `cut`, holding the first `max_body` bytes). Fails as Send does.
base::Result<FetchedResponse> Fetch(const base::Context& ctx, const Request& request,
                                    std::size_t max_body);

}  // namespace platform::http
