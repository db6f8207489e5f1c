#include "virir/internal/agents/llms/providers/cli_attachments.h"

#include <array>

#include "base/go_format.h"
#include "virir/internal/media/resolver.h"

namespace providers {

bool cliImageTypeSupported(std::string_view mime_type) {
  static constexpr std::array<std::string_view, 4> kTypes = {"image/gif", "image/png", "image/jpeg",
                                                             "image/webp"};
  for (std::string_view type : kTypes) {
    if (mime_type == type) return true;
  }
  return false;
}

base::Result<CLIAttachmentBytes> cliAttachmentBytes(const base::Context& ctx,
                                                    const entities::AttachmentPart& attachment,
                                                    media::Resolver* resolver,
                                                    const CLIAttachmentTexts& texts) {
  if (const entities::InlineData* data = attachment.InlineData.get()) {
    return CLIAttachmentBytes{std::string(data->Data.begin(), data->Data.end()),
                              data->MimeType.empty() ? attachment.MimeType : data->MimeType};
  }
  if (attachment.MediaID.empty() || resolver == nullptr) {
    return std::unexpected(base::Error(std::string(texts.missing)));
  }
  base::Result<zeru::ResolvedMedia> resolved = resolver->Resolve(ctx, attachment.MediaID);
  if (!resolved) return base::Wrap(resolved, texts.resolve_failed);
  return CLIAttachmentBytes{resolved->Data ? *resolved->Data : std::string(), resolved->MimeType};
}

base::Result<void> cliCheckImage(const CLIAttachmentBytes& image, std::size_t max_bytes,
                                 const CLIImageTexts& texts) {
  if (image.bytes.empty() || image.bytes.size() > max_bytes) {
    return std::unexpected(base::Error(std::string(texts.size)));
  }
  if (!cliImageTypeSupported(image.mime_type)) {
    return std::unexpected(
        base::Error(std::string(texts.type) + " " + base::Quote(image.mime_type)));
  }
  return {};
}

}  // namespace providers
