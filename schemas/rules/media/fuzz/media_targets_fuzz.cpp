// Reads arbitrary bytes as a media service reply and turns its targets into requests: never
// crashes, and a request that comes out carries no header field with a line break and none of
// the transport's own fields.
//
// The first byte chooses the reply: even, a CreateMediaUploadResponse; odd, a
// GetMediaDownloadResponse.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "schemas/rules/media/downloads.h"
#include "schemas/rules/media/transfer_targets.h"
#include "schemas/rules/media/uploads.h"

namespace {

void CheckPlan(const rules::media::HttpRequestPlan& plan) {
  for (const auto& [name, value] : plan.headers) {
    if (name.empty() || rules::media::IsTransportHeader(name)) std::abort();
    for (char c : name + value) {
      if (c == '\r' || c == '\n' || c == '\0') std::abort();
    }
  }
  if (plan.method.empty() || plan.url.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const int size_int = static_cast<int>(bytes.size());
  if ((data[0] & 1) == 0) {
    ::media::v1::CreateMediaUploadResponse reply;
    if (!reply.ParseFromArray(bytes.data(), size_int)) return 0;
    auto created = rules::media::CheckCreatedUpload(reply, "fuzz.bin");
    if (!created) return 0;
    for (auto policy :
         {rules::media::UrlPolicy::kHttpsOnly, rules::media::UrlPolicy::kAllowPlainHttp}) {
      if (auto plan =
              rules::media::PlanUpload(created->target, "application/octet-stream", 7, policy)) {
        CheckPlan(*plan);
        if (plan->content_length != 7) std::abort();
      }
    }
    rules::media::DownloadFileName(created->media);
  } else {
    ::media::v1::GetMediaDownloadResponse reply;
    if (!reply.ParseFromArray(bytes.data(), size_int)) return 0;
    auto target = rules::media::CheckDownloadReply(reply, "m");
    if (!target) return 0;
    for (auto style :
         {rules::media::DownloadStyle::kTargetRequest, rules::media::DownloadStyle::kPlainGet}) {
      if (auto plan =
              rules::media::PlanDownload(*target, style, rules::media::UrlPolicy::kHttpsOnly)) {
        CheckPlan(*plan);
      }
    }
  }
  return 0;
}
