#include "virir/internal/agents/llms/providers/codex_input.h"

#include <string>

#include "base/base64.h"
#include "base/text.h"
#include "virir/internal/agents/llms/providers/cli_attachments.h"
#include "virir/internal/agents/llms/providers/codex_wire.h"

namespace providers {
namespace {

namespace wire = codex_wire;

constexpr CLIAttachmentTexts kAttachmentTexts{"Codex requires uploaded or inline images",
                                              "resolve Codex image"};
constexpr CLIImageTexts kImageTexts{"Codex image must be between 1 byte and 20 MiB",
                                    "unsupported Codex image type"};

}  // namespace

base::Result<void> codexInput(const base::Context& ctx, nlohmann::json& items,
                              std::string_view text, const entities::MultimodalContent* content,
                              media::Resolver* resolver) {
  if (!base::TrimSpace(text).empty()) {
    items.push_back({{wire::kType, wire::kText}, {wire::kText, text}});
  }
  for (const entities::Ref<entities::AttachmentPart>& attachment :
       entities::MultimodalContent::ImageParts(content)) {
    base::Result<CLIAttachmentBytes> image =
        cliAttachmentBytes(ctx, *attachment, resolver, kAttachmentTexts);
    if (!image) return std::unexpected(image.error());
    if (base::Result<void> checked = cliCheckImage(*image, kCodexMaxImageBytes, kImageTexts);
        !checked) {
      return checked;
    }
    items.push_back(
        {{wire::kType, wire::kImage},
         {wire::kURL, "data:" + image->mime_type + ";base64," + base::EncodeBase64(image->bytes)}});
  }
  return {};
}

}  // namespace providers
