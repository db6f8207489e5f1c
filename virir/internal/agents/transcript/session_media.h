#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/content.h"

// Inline attachment bytes moved to session media before they enter the history.
namespace transcript {

// The longest file name, in bytes, an attachment is stored under.
inline constexpr std::size_t kMaxMediaFilenameBytes = 255;

// Stores bytes under a file name and MIME type and returns the media id.
using MediaStoreFunc =
    std::function<base::Result<std::string>(const base::Context& ctx, std::string_view filename,
                                            std::string_view mime_type, std::string_view bytes)>;

// The file name a peer's attachment is stored under: the last path component of `filename`
// with control characters removed, cut to kMaxMediaFilenameBytes at a character boundary; when
// nothing usable remains ("", ".", ".."), "session-media" followed by the first extension known
// for `mime_type`.
std::string SafeMediaFilename(std::string_view filename, std::string_view mime_type);

// A new content in which every attachment with inline bytes is replaced by a copy that refers
// to the stored media (media id, MIME type, size; no inline bytes). A part whose store fails
// stays inline and `log` gets "[media] keeping a %s of %d bytes inline: %v". Null content is
// returned as it is; the given content is not changed.
entities::Ref<entities::MultimodalContent> StoreInlineAttachments(
    const base::Context& ctx, const entities::Ref<entities::MultimodalContent>& content,
    const MediaStoreFunc& store, const std::function<void(std::string_view)>& log);

}  // namespace transcript
