#include "platform/http/fetch.h"

namespace platform::http {

base::Result<FetchedResponse> Fetch(const base::Context& ctx, const Request& request,
                                    std::size_t max_body) {
  FetchedResponse response;
  ResponseHandler handler;
  handler.on_body = [&](std::string_view chunk) {
    const std::size_t room = max_body - response.body.size();
    if (chunk.size() > room) {
      response.body.append(chunk.substr(0, room));
      response.cut = true;
      return false;
    }
    response.body.append(chunk);
    return true;
  };
  base::Result<ResponseHead> head = Send(ctx, request, handler);
  if (!head) return std::unexpected(head.error());
  response.head = std::move(*head);
  return response;
}

}  // namespace platform::http
