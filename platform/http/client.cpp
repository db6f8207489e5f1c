#include "platform/http/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "base/text.h"

namespace platform::http {
namespace {

// Header fields of one answer beyond this size end the transfer.
constexpr std::size_t kMaxHeaderBytes = 256 << 10;
// The longest a transfer waits for its sockets before looking at its context again; a
// cancellation wakes it at once.
constexpr int kMaxPollMillis = 1000;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An HTTP token (RFC 9110): visible characters other than separators.
bool IsToken(std::string_view text) {
  if (text.empty()) return false;
  constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           kSpecials.find(c) != std::string_view::npos;
  });
}

bool IsFieldValue(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7f;
  });
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

base::Result<void> CheckRequest(const Request& request) {
  if (!IsToken(request.method)) {
    return base::Fail(kBadRequest, "the request method is not an HTTP method");
  }
  for (const auto& [name, value] : request.headers) {
    if (!IsToken(name)) return base::Fail(kBadRequest, "a request header name is not a token");
    if (base::EqualsIgnoringAsciiCase(name, header::kContentLength) ||
        base::EqualsIgnoringAsciiCase(name, header::kTransferEncoding)) {
      return base::Fail(kBadRequest, "the request sets the body's length itself");
    }
    if (!IsFieldValue(value)) {
      return base::Fail(kBadRequest, "a request header value holds a control character");
    }
  }
  return {};
}

struct Transfer {
  const base::Context* ctx = nullptr;
  const ResponseHandler* handler = nullptr;
  CURL* easy = nullptr;

  std::string_view body;
  std::size_t body_offset = 0;

  ResponseHead head;
  std::size_t header_bytes = 0;
  bool header_overflow = false;
  bool head_delivered = false;
  bool stopped = false;  // the handler ended the transfer

  // Hands the head to the handler once; false when it stops the transfer.
  bool DeliverHead() {
    if (head_delivered) return !stopped;
    head_delivered = true;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    head.status = static_cast<int>(code);
    if (handler->on_head && !handler->on_head(head)) stopped = true;
    return !stopped;
  }
};

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  transfer.header_bytes += length;
  if (transfer.header_bytes > kMaxHeaderBytes) {
    transfer.header_overflow = true;
    return 0;
  }
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    transfer.head.headers.clear();  // a new answer: an interim one came before
    return length;
  }
  auto& fields = transfer.head.headers;
  if ((line.starts_with(' ') || line.starts_with('\t')) && !fields.empty()) {
    const std::string_view more = TrimBlanks(line);
    if (!more.empty()) fields.back().second.append(" ").append(more);
    return length;
  }
  line = TrimBlanks(line);
  const auto colon = line.find(':');
  if (line.empty() || colon == std::string_view::npos) return length;
  fields.emplace_back(std::string(TrimBlanks(line.substr(0, colon))),
                      std::string(TrimBlanks(line.substr(colon + 1))));
  return length;
}

size_t OnWrite(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t length = size * count;
  if (!transfer.DeliverHead()) return length == 0 ? 1 : 0;
  if (length == 0) return 0;
  if (!transfer.handler->on_body || !transfer.handler->on_body(std::string_view(data, length))) {
    transfer.stopped = true;
    return 0;
  }
  return length;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const size_t n = std::min(size * count, transfer.body.size() - transfer.body_offset);
  std::copy_n(transfer.body.data() + transfer.body_offset, n, buffer);
  transfer.body_offset += n;
  return n;
}

int OnSeek(void* user, curl_off_t offset, int origin) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > transfer.body.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  transfer.body_offset = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->ctx->Done() ? 1 : 0;
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// How long the next wait for the sockets may last.
int PollMillis(const base::Context& ctx) {
  const auto deadline = ctx.deadline();
  if (!deadline) return kMaxPollMillis;
  const auto left = ctx.clock().RealDeadline(*deadline) - std::chrono::steady_clock::now();
  const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::clamp<long long>(millis, 0, kMaxPollMillis));
}

base::Result<std::unique_ptr<curl_slist, ListDeleter>> HeaderList(const Request& request) {
  std::unique_ptr<curl_slist, ListDeleter> list;
  bool expect = false;
  auto add = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
    return true;
  };
  for (const auto& [name, value] : request.headers) {
    if (base::EqualsIgnoringAsciiCase(name, header::kExpect)) expect = true;
    // "Name;" is how the library sends a field with an empty value.
    if (!add(value.empty() ? name + ";" : name + ": " + value)) {
      return base::Fail(kTransferFailed, "out of memory");
    }
  }
  // No "100-continue" round trip: the body follows the header right away.
  if (request.body && !expect && !add(std::string(header::kExpect) + ":")) {
    return base::Fail(kTransferFailed, "out of memory");
  }
  return list;
}

}  // namespace

std::optional<std::string> ResponseHead::Header(std::string_view name) const {
  for (const auto& [field, value] : headers) {
    if (base::EqualsIgnoringAsciiCase(field, name)) return value;
  }
  return std::nullopt;
}

base::Result<ResponseHead> Send(const base::Context& ctx, const Request& request,
                                const ResponseHandler& handler) {
  if (auto checked = CheckRequest(request); !checked) return std::unexpected(checked.error());
  if (auto err = ctx.Err()) return std::unexpected(*err);
  GlobalInit();

  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) return base::Fail(kTransferFailed, "could not start an HTTP transfer");
  auto headers = HeaderList(request);
  if (!headers) return std::unexpected(headers.error());

  Transfer transfer;
  transfer.ctx = &ctx;
  transfer.handler = &handler;
  transfer.easy = easy.get();
  if (request.body) transfer.body = *request.body;

  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers->get());
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);
  if (request.body) {
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &OnRead);
    curl_easy_setopt(e, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &OnSeek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, &transfer);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) {
    return base::Fail(kTransferFailed, "could not start an HTTP transfer");
  }
  bool finished = false;
  CURLcode result = CURLE_OK;
  {
    // Declared after `multi`, so it is gone (and any running wake-up done) before the handle.
    CURLM* m = multi.get();
    base::Context::Registration wake = ctx.OnCancel([m] { curl_multi_wakeup(m); });
    for (;;) {
      int running = 0;
      if (curl_multi_perform(m, &running) != CURLM_OK) break;
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
        if (message->msg == CURLMSG_DONE) {
          finished = true;
          result = message->data.result;
        }
      }
      if (finished || running == 0 || ctx.Done()) break;
      if (curl_multi_poll(m, nullptr, 0, PollMillis(ctx), nullptr) != CURLM_OK) break;
    }
  }
  curl_multi_remove_handle(multi.get(), e);

  if (finished && result == CURLE_OK) {
    transfer.DeliverHead();
    return std::move(transfer.head);
  }
  if (finished && transfer.stopped) return std::move(transfer.head);
  if (auto err = ctx.Err()) return std::unexpected(*err);
  if (transfer.header_overflow) {
    return base::Fail(kTransferFailed, "the answer's header fields are too large");
  }
  if (!finished) return base::Fail(kTransferFailed, "the HTTP transfer could not be driven");
  return base::Fail(kTransferFailed, curl_easy_strerror(result));
}

}  // namespace platform::http
