#include "platform/http/curl_common.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>

#include "base/text.h"

namespace platform::http::internal {
namespace {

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

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& collector = *static_cast<HeadCollector*>(user);
  const size_t length = size * count;
  collector.bytes += length;
  if (collector.bytes > kMaxHeaderBytes) {
    collector.overflow = true;
    return 0;
  }
  std::string_view line(data, length);
  if (line.starts_with("HTTP/")) {
    collector.head.headers.clear();  // a new answer: an interim one came before
    collector.complete = false;
    return length;
  }
  auto& fields = collector.head.headers;
  if ((line.starts_with(' ') || line.starts_with('\t')) && !fields.empty()) {
    const std::string_view more = TrimBlanks(line);
    if (!more.empty()) fields.back().second.append(" ").append(more);
    return length;
  }
  line = TrimBlanks(line);
  if (line.empty()) {
    long code = 0;
    curl_easy_getinfo(collector.easy, CURLINFO_RESPONSE_CODE, &code);
    if (code >= 200) {
      collector.head.status = static_cast<int>(code);
      collector.complete = true;
    }
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  fields.emplace_back(std::string(TrimBlanks(line.substr(0, colon))),
                      std::string(TrimBlanks(line.substr(colon + 1))));
  return length;
}

size_t OnRead(char* buffer, size_t size, size_t count, void* user) {
  auto& source = *static_cast<BodySource*>(user);
  const size_t n = std::min(size * count, source.body.size() - source.offset);
  std::copy_n(source.body.data() + source.offset, n, buffer);
  source.offset += n;
  return n;
}

int OnSeek(void* user, curl_off_t offset, int origin) {
  auto& source = *static_cast<BodySource*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<size_t>(offset) > source.body.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  source.offset = static_cast<size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

}  // namespace

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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

base::Result<HeaderLines> HeaderList(const Request& request) {
  HeaderLines list;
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
  if (request.body && !expect && !add(std::string(header::kExpect) + ":")) {
    return base::Fail(kTransferFailed, "out of memory");
  }
  return list;
}

void Configure(CURL* e, const Request& request, curl_slist* headers, HeadCollector* head,
               BodySource* source) {
  head->easy = e;
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // A proxy's own answer to CONNECT is not the head of the answer.
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, head);
  if (request.body) {
    source->body = *request.body;
    source->offset = 0;
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &OnRead);
    curl_easy_setopt(e, CURLOPT_READDATA, source);
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &OnSeek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, source);
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.body->size()));
  }
  if (request.method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
}

int PollMillis(const base::Context& ctx) {
  const auto deadline = ctx.deadline();
  if (!deadline) return kMaxPollMillis;
  const auto left = ctx.clock().RealDeadline(*deadline) - std::chrono::steady_clock::now();
  const auto millis = std::chrono::ceil<std::chrono::milliseconds>(left).count();
  return static_cast<int>(std::clamp<long long>(millis, 0, kMaxPollMillis));
}

base::Error TransferError(const base::Context& ctx, const HeadCollector& head, bool finished,
                          CURLcode result) {
  if (auto err = ctx.Err()) return *err;
  if (head.overflow)
    return base::Error(kTransferFailed, "the answer's header fields are too large");
  if (!finished) return base::Error(kTransferFailed, "the HTTP transfer could not be driven");
  return base::Error(kTransferFailed, curl_easy_strerror(result));
}

}  // namespace platform::http::internal
