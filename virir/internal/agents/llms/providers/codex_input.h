#pragma once

// The input items of a Codex turn: a text item, then the images as data URLs.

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

// The largest image Codex is sent.
inline constexpr std::size_t kCodexMaxImageBytes = 20 << 20;

// Appends to `items` (a JSON array) a text item {"type": "text", "text"} when `text` is not
// blank, then one {"type": "image", "url": "data:<type>;base64,<bytes>"} per image attachment of
// `content`, in order; attachments of other kinds are left out. Errors: "Codex requires uploaded
// or inline images", "resolve Codex image: %w", "Codex image must be between 1 byte and 20 MiB",
// "unsupported Codex image type %q".
base::Result<void> codexInput(const base::Context& ctx, nlohmann::json& items,
                              std::string_view text, const entities::MultimodalContent* content,
                              media::Resolver* resolver);

}  // namespace providers
