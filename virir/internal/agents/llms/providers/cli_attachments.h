#pragma once

// The bytes of an attachment sent to a coding CLI, and the check of an image against what the
// CLIs take (1 byte up to a size limit; GIF, PNG, JPEG or WebP).

#include <cstddef>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/content.h"

namespace media {
class Resolver;
}

namespace providers {

// The image types every CLI back-end takes.
bool cliImageTypeSupported(std::string_view mime_type);

struct CLIAttachmentBytes {
  std::string bytes;
  std::string mime_type;
};

struct CLIAttachmentTexts {
  std::string_view missing;         // no inline data, and no media id or no resolver
  std::string_view resolve_failed;  // the context of a failed resolve ("resolve X image")
};

// The attachment's inline bytes (MIME type: the inline data's, else the attachment's), else
// the bytes its media id resolves to (MIME type: the resolved media's).
base::Result<CLIAttachmentBytes> cliAttachmentBytes(const base::Context& ctx,
                                                    const entities::AttachmentPart& attachment,
                                                    media::Resolver* resolver,
                                                    const CLIAttachmentTexts& texts);

struct CLIImageTexts {
  std::string_view size;  // the whole error text
  std::string_view type;  // the text before the quoted MIME type ("unsupported X image type")
};

// Fails with `texts.size` unless 1 <= size <= max_bytes, then with `texts.type`, a space and the
// quoted MIME type unless it is one the CLIs take.
base::Result<void> cliCheckImage(const CLIAttachmentBytes& image, std::size_t max_bytes,
                                 const CLIImageTexts& texts);

}  // namespace providers
