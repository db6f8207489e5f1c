#include "virir/internal/agents/llms/providers/attachment_url.h"

#include <gtest/gtest.h>

namespace providers {
namespace {

TEST(AttachmentURLTest, PicksTheMediaTypeAndEncodesTheBytes) {
  struct Case {
    std::vector<std::string> media_types;
    bool is_pdf;
    const char* url;
  };
  const std::string bytes("f\0o", 3);
  const Case cases[] = {
      {{}, false, "data:image/png;base64,ZgBv"},
      {{"", ""}, false, "data:image/png;base64,ZgBv"},
      {{"", "image/jpeg"}, false, "data:image/jpeg;base64,ZgBv"},
      {{"image/webp", "image/jpeg"}, false, "data:image/webp;base64,ZgBv"},
      {{"image/webp"}, true, "data:application/pdf;base64,ZgBv"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(attachmentToOpenAIURL(bytes, c.media_types, c.is_pdf), c.url);
  }
  EXPECT_EQ(attachmentToOpenAIURL("", {}, false), "data:image/png;base64,");
  EXPECT_EQ(attachmentToOpenAIURL("ab", {}, false), "data:image/png;base64,YWI=");
}

}  // namespace
}  // namespace providers
