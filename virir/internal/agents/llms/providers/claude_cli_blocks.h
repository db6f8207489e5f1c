#pragma once

// The content blocks Claude Code takes in a user line: the text, then the images and PDFs of a
// message's content as base64 sources.

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/content.h"

namespace media {
class Resolver;
}

namespace providers {

inline constexpr std::size_t kClaudeCLIMaxImageBytes = 5 << 20;
inline constexpr std::size_t kClaudeCLIMaxPDFBytes = 20 << 20;

// Appends to `blocks` (a JSON array) a text block when `text` is not blank (sent as it is),
// then an "image" or "document" block for each image and PDF of `content` (may be null), their
// bytes inline or resolved through `resolver` (may be null). Fails with "Claude Code requires
// uploaded or inline attachments", "resolve Claude attachment: %w", "Claude PDF must be between
// 1 byte and 20 MiB", "Claude image must be between 1 byte and 5 MiB" or "unsupported Claude
// image type %q".
base::Result<void> cliBlocks(const base::Context& ctx, nlohmann::json& blocks,
                             std::string_view text, const entities::MultimodalContent* content,
                             media::Resolver* resolver);

}  // namespace providers
