#pragma once

// The data address in which an attachment's bytes go to OpenAI.

#include <string>
#include <string_view>
#include <vector>

namespace providers {

// "data:<media type>;base64,<bytes in padded base64>". The media type is "application/pdf" for
// a PDF; otherwise the first non-empty one of `media_types` (the inline data's or resolved
// media's type first, then the attachment's declared one); otherwise "image/png".
std::string attachmentToOpenAIURL(std::string_view bytes,
                                  const std::vector<std::string>& media_types, bool is_pdf);

}  // namespace providers
