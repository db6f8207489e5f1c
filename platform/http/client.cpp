#include "platform/http/client.h"

#include <curl/curl.h>

#include <memory>

#include "base/text.h"
#include "platform/http/curl_common.h"

namespace platform::http {
namespace {

using internal::BodySource;
using internal::HeadCollector;

struct Transfer {
  const base::Context* ctx = nullptr;
  const ResponseHandler* handler = nullptr;
  CURL* easy = nullptr;

  HeadCollector collector;
  BodySource source;
  bool head_delivered = false;
  bool stopped = false;  // the handler ended the transfer

  // Hands the head to the handler once; false when it stops the transfer.
  bool DeliverHead() {
    if (head_delivered) return !stopped;
    head_delivered = true;
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    collector.head.status = static_cast<int>(code);
    if (handler->on_head && !handler->on_head(collector.head)) stopped = true;
    return !stopped;
  }
};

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

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->ctx->Done() ? 1 : 0;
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
  if (auto checked = internal::CheckRequest(request); !checked) {
    return std::unexpected(checked.error());
  }
  if (auto err = ctx.Err()) return std::unexpected(*err);
  internal::GlobalInit();

  internal::EasyHandle easy(curl_easy_init());
  internal::MultiHandle multi(curl_multi_init());
  if (!easy || !multi) return base::Fail(kTransferFailed, "could not start an HTTP transfer");
  auto headers = internal::HeaderList(request);
  if (!headers) return std::unexpected(headers.error());

  Transfer transfer;
  transfer.ctx = &ctx;
  transfer.handler = &handler;
  transfer.easy = easy.get();

  CURL* e = easy.get();
  internal::Configure(e, request, headers->get(), &transfer.collector, &transfer.source);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &transfer);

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
      if (curl_multi_poll(m, nullptr, 0, internal::PollMillis(ctx), nullptr) != CURLM_OK) break;
    }
  }
  curl_multi_remove_handle(multi.get(), e);

  if (finished && result == CURLE_OK) {
    transfer.DeliverHead();
    return std::move(transfer.collector.head);
  }
  if (finished && transfer.stopped) return std::move(transfer.collector.head);
  return std::unexpected(internal::TransferError(ctx, transfer.collector, finished, result));
}

}  // namespace platform::http
