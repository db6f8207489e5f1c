#include "platform/http/stream.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>

#include "platform/http/curl_common.h"

namespace platform::http {
namespace {

// Body bytes received but not yet read beyond this pause the transfer until Read takes them.
constexpr std::size_t kMaxBufferedBody = 1 << 20;

struct CurlUrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// An address that is an http or https URL, checked before anything is sent.
base::Result<void> CheckAddress(const std::string& url) {
  std::unique_ptr<CURLU, CurlUrlDeleter> parsed(curl_url());
  if (!parsed) return base::Fail(kTransferFailed, "out of memory");
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
    return base::Fail(kBadRequest, "the request address is not a valid URL");
  }
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) {
    return base::Fail(kBadRequest, "the request address has no scheme");
  }
  const std::string_view text(scheme);
  const bool web = text == "http" || text == "https";
  curl_free(scheme);
  if (!web) return base::Fail(kBadRequest, "the request address is not an http or https address");
  return {};
}

class CurlStream final : public ResponseStream {
 public:
  CurlStream(const base::Context& ctx, const Request& request)
      : ctx_(ctx), request_(request), body_(request.body.value_or(std::string_view())) {
    if (request.body) request_.body = std::string_view(body_);
  }

  ~CurlStream() override {
    Close();
    wake_.Reset();
    if (easy_ && multi_ && added_) curl_multi_remove_handle(multi_.get(), easy_.get());
    easy_.reset();
  }

  base::Result<void> Start() {
    internal::GlobalInit();
    easy_.reset(curl_easy_init());
    multi_.reset(curl_multi_init());
    if (!easy_ || !multi_) return base::Fail(kTransferFailed, "could not start an HTTP transfer");
    auto headers = internal::HeaderList(request_);
    if (!headers) return std::unexpected(headers.error());
    headers_ = std::move(*headers);

    CURL* e = easy_.get();
    internal::Configure(e, request_, headers_.get(), &collector_, &source_);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
    // One transfer per connection: closing the stream closes it.
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    if (curl_multi_add_handle(multi_.get(), e) != CURLM_OK) {
      return base::Fail(kTransferFailed, "could not start an HTTP transfer");
    }
    added_ = true;
    CURLM* m = multi_.get();
    wake_ = ctx_.OnCancel([m] { curl_multi_wakeup(m); });

    std::lock_guard lock(drive_mu_);
    while (!collector_.complete && !finished_) {
      if (closed_ || ctx_.Done()) break;
      if (!Drive()) break;
    }
    if (collector_.complete) return {};
    if (finished_ && result_ == CURLE_OK) {
      // An answer with no blank line after its head (cut short): its status as the library saw it.
      long code = 0;
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
      collector_.head.status = static_cast<int>(code);
      if (code >= 200) return {};
      return base::Fail(kTransferFailed, "the answer ended before its head");
    }
    return std::unexpected(internal::TransferError(ctx_, collector_, finished_, result_));
  }

  const ResponseHead& head() const override { return collector_.head; }

  base::Result<std::size_t> Read(std::span<char> buffer) override {
    std::lock_guard lock(drive_mu_);
    for (;;) {
      if (closed_) return base::Fail(kTransferFailed, "read from a closed HTTP stream");
      if (pending_offset_ < pending_.size()) {
        if (buffer.empty()) return 0;
        const std::size_t n = std::min(buffer.size(), pending_.size() - pending_offset_);
        std::copy_n(pending_.data() + pending_offset_, n, buffer.data());
        pending_offset_ += n;
        if (pending_offset_ == pending_.size()) {
          pending_.clear();
          pending_offset_ = 0;
        }
        return n;
      }
      if (finished_) {
        if (result_ == CURLE_OK) return 0;
        return std::unexpected(internal::TransferError(ctx_, collector_, true, result_));
      }
      if (auto err = ctx_.Err()) return std::unexpected(*err);
      if (paused_) {
        paused_ = false;
        // May hand the held bytes to OnWrite at once.
        curl_easy_pause(easy_.get(), CURLPAUSE_CONT);
        continue;
      }
      if (!Drive()) {
        if (auto err = ctx_.Err()) return std::unexpected(*err);
        if (closed_) continue;
        return base::Fail(kTransferFailed, "the HTTP transfer could not be driven");
      }
    }
  }

  void Close() override {
    if (closed_.exchange(true)) return;
    if (multi_) curl_multi_wakeup(multi_.get());
    std::lock_guard lock(drive_mu_);
    if (added_) {
      curl_multi_remove_handle(multi_.get(), easy_.get());
      added_ = false;
    }
    // Frees the connection: it is not reused with a body left unread.
    easy_.reset();
    pending_.clear();
    pending_offset_ = 0;
  }

 private:
  // One round of the transfer: lets the library work, then waits for the sockets, a wake-up or
  // the poll bound. False when the library fails.
  bool Drive() {
    CURLM* m = multi_.get();
    int running = 0;
    if (curl_multi_perform(m, &running) != CURLM_OK) return false;
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
      if (message->msg == CURLMSG_DONE) {
        finished_ = true;
        result_ = message->data.result;
      }
    }
    if (finished_ || collector_.complete || running == 0 || closed_ || ctx_.Done()) {
      if (running == 0 && !finished_) return false;
      return true;
    }
    if (pending_offset_ < pending_.size()) return true;
    return curl_multi_poll(m, nullptr, 0, internal::PollMillis(ctx_), nullptr) == CURLM_OK;
  }

  static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    auto& stream = *static_cast<CurlStream*>(user);
    const size_t length = size * count;
    if (stream.pending_.size() - stream.pending_offset_ >= kMaxBufferedBody) {
      stream.paused_ = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    stream.pending_.append(data, length);
    return length;
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto& stream = *static_cast<CurlStream*>(user);
    return stream.closed_ || stream.ctx_.Done() ? 1 : 0;
  }

  base::Context ctx_;
  Request request_;
  std::string body_;  // the request's body, owned for the transfer's life
  internal::HeaderLines headers_;
  internal::HeadCollector collector_;
  internal::BodySource source_;

  internal::MultiHandle multi_;
  internal::EasyHandle easy_;
  bool added_ = false;
  // Declared after `multi_`, so it is gone (and any running wake-up done) before the handle.
  base::Context::Registration wake_;

  std::mutex drive_mu_;  // held by whoever drives the transfer
  std::atomic<bool> closed_{false};
  bool finished_ = false;
  CURLcode result_ = CURLE_OK;
  bool paused_ = false;
  std::string pending_;  // body bytes received and not yet read, from pending_offset_
  std::size_t pending_offset_ = 0;
};

}  // namespace

base::Result<std::unique_ptr<ResponseStream>> Open(const base::Context& ctx,
                                                   const Request& request) {
  if (auto checked = internal::CheckRequest(request); !checked) {
    return std::unexpected(checked.error());
  }
  if (auto checked = CheckAddress(request.url); !checked) return std::unexpected(checked.error());
  if (auto err = ctx.Err()) return std::unexpected(*err);
  auto stream = std::make_unique<CurlStream>(ctx, request);
  if (auto started = stream->Start(); !started) return std::unexpected(started.error());
  return stream;
}

}  // namespace platform::http
