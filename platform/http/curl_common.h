#pragma once

// What Send and Open share of their libcurl set-up (internal to platform_http): the request's
// checks, the header list, the options every transfer gets (http and https only, no redirects,
// no signals), the collection of the answer's head and the upload of the body, and the wait
// bound of the transfer loop.

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "platform/http/client.h"

namespace platform::http::internal {

// Header fields of one answer beyond this size end the transfer.
inline constexpr std::size_t kMaxHeaderBytes = 256 << 10;
// The longest a transfer waits for its sockets before looking at its context again; a
// cancellation wakes it at once.
inline constexpr int kMaxPollMillis = 1000;

void GlobalInit();

// Refuses a method that is not a token and header fields the client may not send
// (kBadRequest, never repeating a name or value).
base::Result<void> CheckRequest(const Request& request);

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderLines = std::unique_ptr<curl_slist, ListDeleter>;

// The request's header fields as the library takes them, plus an empty "Expect" when a body is
// sent (no "100-continue" round trip).
base::Result<HeaderLines> HeaderList(const Request& request);

// The head of the answer as its header lines arrive; an interim (1xx) answer's fields are
// dropped when the next status line comes.
struct HeadCollector {
  CURL* easy = nullptr;
  ResponseHead head;
  std::size_t bytes = 0;
  bool overflow = false;
  // Set at the blank line that ends the head of a final (non-1xx) answer.
  bool complete = false;
};

// The body of the request, handed to the library from `offset` on.
struct BodySource {
  std::string_view body;
  std::size_t offset = 0;
};

// Sets the address, the method, the header list, the head collector and, when the request has
// a body, its upload from `source` (whose bytes must outlive the transfer). The write and
// progress callbacks are the caller's.
void Configure(CURL* easy, const Request& request, curl_slist* headers, HeadCollector* head,
               BodySource* source);

// How long the next wait for the sockets may last.
int PollMillis(const base::Context& ctx);

// The error of a transfer that did not end well, in this order: the context's error, header
// fields too large, a loop that could not be driven (`finished` false), the library's reason.
base::Error TransferError(const base::Context& ctx, const HeadCollector& head, bool finished,
                          CURLcode result);

}  // namespace platform::http::internal
