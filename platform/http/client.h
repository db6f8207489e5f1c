#pragma once

// A small HTTP client for single transfers to server-chosen addresses (media uploads and
// downloads): one request, its answer's status and header fields, and the body streamed to the
// caller, who may stop reading at any point. Only http and https; redirects are never
// followed; the context's deadline and cancellation end a transfer at once. Errors never repeat
// the address or a header value, which may carry a signature. Safe to use from any thread.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"

namespace platform::http {

// Header field names as HTTP spells them.
namespace header {
inline constexpr std::string_view kContentType = "Content-Type";
inline constexpr std::string_view kContentLength = "Content-Length";
inline constexpr std::string_view kTransferEncoding = "Transfer-Encoding";
inline constexpr std::string_view kExpect = "Expect";
}  // namespace header

// A request that is refused before anything is sent (a header field that is not one).
inline constexpr base::ErrorKind kBadRequest{"bad HTTP request"};
// The transfer failed on the way (connection, TLS, protocol, ...).
inline constexpr base::ErrorKind kTransferFailed{"HTTP transfer failed"};

struct Request {
  std::string method = "GET";
  std::string url = {};
  // Sent in this order. Content-Length and Transfer-Encoding are the client's own (the body's
  // length is always sent) and are refused here; so is a name that is not an HTTP token or a
  // value holding a control character other than tab.
  std::vector<std::pair<std::string, std::string>> headers = {};
  // The body, sent with its Content-Length; none for a request without one. The caller keeps
  // the bytes alive until Send returns.
  std::optional<std::string_view> body = std::nullopt;
};

// The status line and header fields of the final answer (never a 1xx one).
struct ResponseHead {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // as received, in order

  // The value of the first field named `name` (any letter case); none when absent.
  std::optional<std::string> Header(std::string_view name) const;
};

// What the caller does with the answer. Either function may be empty; returning false from
// either stops the transfer there (the rest of the body is not read), which is not an error.
struct ResponseHandler {
  // Called once with the head, before any body byte.
  std::function<bool(const ResponseHead&)> on_head;
  // Called with each chunk of the body, in order. Empty: the body is not read.
  std::function<bool(std::string_view)> on_body;
};

// Sends `request` and delivers the answer to `handler`. Returns the head once the body has
// been read or the handler stopped the transfer. Fails when the request is refused
// (kBadRequest), the context ends first (its own error, "context canceled" or "context
// deadline exceeded") or the transfer fails (kTransferFailed, with the transport's reason).
// Any status is a successful transfer; judging it is the caller's part. A failure after
// `on_head` was called means the body was cut short.
base::Result<ResponseHead> Send(const base::Context& ctx, const Request& request,
                                const ResponseHandler& handler);

}  // namespace platform::http
