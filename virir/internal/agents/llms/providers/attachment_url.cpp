#include "virir/internal/agents/llms/providers/attachment_url.h"

#include "base/base64.h"

namespace providers {

std::string attachmentToOpenAIURL(std::string_view bytes,
                                  const std::vector<std::string>& media_types, bool is_pdf) {
  std::string_view media_type = "image/png";
  if (is_pdf) {
    media_type = "application/pdf";
  } else {
    for (const std::string& candidate : media_types) {
      if (!candidate.empty()) {
        media_type = candidate;
        break;
      }
    }
  }
  std::string url = "data:";
  url.append(media_type);
  url.append(";base64,");
  url.append(base::EncodeBase64(bytes));
  return url;
}

}  // namespace providers
