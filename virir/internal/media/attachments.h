#pragma once

// File and image attachments of a user's message made usable by a model or a command-line
// engine: text files read into the prompt, files and images written into an attachment folder
// and described by their local path, and images resolved to bytes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/content.h"

namespace zeru {
class MediaService;
}  // namespace zeru

namespace media {

// The most bytes a text file attachment may hold (256 KiB).
inline constexpr std::size_t kMaxTextFileBytes = 262'144;
// The most bytes a media file downloaded into an attachment folder may hold (50 MiB).
inline constexpr std::int64_t kMaxDownloadBytes = 52'428'800;

// A text file attachment read into memory.
struct TextFile {
  std::string Filename;
  std::string Text;
};

// An attachment written to disk: its name, declared MIME type, absolute path and size in bytes.
struct SavedFile {
  std::string Filename;
  std::string MimeType;
  std::string Path;
  std::int64_t Size = 0;
};

// An image resolved to bytes.
struct ImageAttachment {
  entities::Bytes Data;
  std::string MimeType;
  std::string Filename;
  std::string MediaID;
};

// The folder name of a saved attachment: the first 16 bytes of the SHA-256 digest of `key`,
// as 32 lower-case hexadecimal digits.
std::string FolderKey(std::string_view key);

// The name a file attachment is saved under: the last path element of the trimmed file name;
// "attachment" when that is empty, ".", ".." or "/", or holds a zero byte.
std::string AttachmentName(const entities::AttachmentPart& attachment);

// Every operation below that returns a list stops at the first failing attachment and returns
// only its error; `%s` in the texts is the attachment's name. `service` may be null.

// The FILE attachments that are not PDFs, read as text. Errors: "%s must use inline data or a
// media file reference", "cannot resolve %s: media service is unavailable", "resolve %s: %w",
// "%s is larger than the 256 KB limit for text files" (more than kMaxTextFileBytes), "%s is not
// a text file or PDF" (not UTF-8, or a zero byte).
base::Result<std::vector<TextFile>> ResolveTextFiles(const base::Context& ctx,
                                                     const entities::MultimodalContent* content,
                                                     zeru::MediaService* service);

// Each file as "\n\n[Attached file: %s]\n" followed by its text between two fences of
// backticks longer than any run in the text; "" for none.
std::string TextFilePromptContext(const std::vector<TextFile>& files);

// Writes every FILE attachment (PDFs included) to "<folder>/<folder key>/<name>", the key being
// the media id or "inline-%d-%s" (position among the file attachments, name); folders 0700,
// files 0600, never through a symbolic link. Downloads hold at most kMaxDownloadBytes. Errors:
// "file attachment directory is unavailable", "create file attachment directory: %w",
// "write %s: %w", "%s must use inline data or a media file reference", "cannot download %s:
// media service is unavailable", "download %s: %w", "stat %s: %w".
base::Result<std::vector<SavedFile>> SaveFiles(const base::Context& ctx,
                                               const entities::MultimodalContent* content,
                                               zeru::MediaService* service,
                                               const std::filesystem::path& folder);

// Each file as "\n\n[Attached file]\n" with its name, type (when known), size and local path,
// and "Read the file from the local path.".
std::string SavedFilePromptContext(const std::vector<SavedFile>& files);

// The IMAGE attachments as bytes with their MIME type ("image/png" when none is known).
// Errors: "image must use inline data or a media file reference", "cannot resolve image %s:
// media service is unavailable", "resolve image %s: %w" (`%s` the media id).
base::Result<std::vector<ImageAttachment>> ResolveImages(const base::Context& ctx,
                                                         const entities::MultimodalContent* content,
                                                         zeru::MediaService* service);

// Writes each image to "<folder>/<folder key>/<name>", the name being its own or
// "image-%d%s" (position from 1, extension from the MIME type), the key its media id or
// "inline-image-%d-%s" (position from 0, name); folders 0700, files 0600. Errors: "image
// attachment directory is unavailable", "create image attachment directory: %w", "write %s: %w".
base::Result<std::vector<SavedFile>> SaveImageAttachments(
    const std::vector<ImageAttachment>& images, const std::filesystem::path& folder);

// Each image as "\n\n[Attached image]\n" with its name, type (when known), size and local path,
// and a sentence saying that tools may use the path.
std::string SavedImagePromptContext(const std::vector<SavedFile>& images);

}  // namespace media
