#include "virir/internal/media/attachments.h"

#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "base/go_format.h"
#include "base/posix/errno_error.h"
#include "base/posix/files.h"
#include "base/text.h"
#include "base/utf8.h"
#include "schemas/rules/media/sha256_hex.h"
#include "virir/internal/media/folders.h"
#include "virir/internal/networking/zeru/media_service.h"

namespace media {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAttachmentFallbackName = "attachment";

// The last element of a slash-separated path: trailing slashes dropped, "." for an empty path
// and "/" for one made only of slashes.
std::string_view LastPathElement(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return path;
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The last element of a trimmed file name, or empty when it names no file of its own: "", ".",
// ".." (the folder's parent) and "/", and a name with a zero byte (which the system would cut).
std::string OwnName(std::string_view filename) {
  const std::string_view name = LastPathElement(base::TrimSpace(filename));
  if (name.empty() || name == "." || name == ".." || name == "/" ||
      name.find('\0') != std::string_view::npos) {
    return {};
  }
  return std::string(name);
}

bool HasInlineBytes(const entities::AttachmentPart& attachment) {
  return attachment.InlineData && !attachment.InlineData->Data.empty();
}

std::string_view AsText(const entities::Bytes& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// An attachment's name as error texts show it.
std::string ErrorName(std::string_view name) { return base::CutForError(name).text; }

std::string ImageExtension(std::string_view mime_type) {
  const std::size_t semicolon = mime_type.find(';');
  if (semicolon != std::string_view::npos) mime_type = mime_type.substr(0, semicolon);
  const std::string type = base::AsciiLower(base::TrimSpace(mime_type));
  if (type == "image/gif") return ".gif";
  if (type == "image/jpg" || type == "image/jpeg") return ".jpg";
  if (type == "image/heic") return ".heic";
  if (type == "image/webp") return ".webp";
  return ".png";
}

base::Result<std::int64_t> FileSize(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    return std::unexpected(base::posix::ErrnoError("stat", path, errno));
  }
  return static_cast<std::int64_t>(info.st_size);
}

// The saved-file block shared by files and images.
void AppendSavedBlock(std::string& text, std::string_view heading, const SavedFile& file,
                      std::string_view closing) {
  text += "\n\n";
  text += heading;
  text += "\nFilename: " + file.Filename + "\n";
  if (!file.MimeType.empty()) text += "Type: " + file.MimeType + "\n";
  text += fmt::format("Size: {} bytes\n", file.Size);
  text += "Local path: " + file.Path + "\n";
  text += closing;
}

}  // namespace

std::string FolderKey(std::string_view key) { return rules::media::Sha256Hex(key).substr(0, 32); }

std::string AttachmentName(const entities::AttachmentPart& attachment) {
  std::string name = OwnName(attachment.Filename);
  return name.empty() ? std::string(kAttachmentFallbackName) : name;
}

base::Result<std::vector<TextFile>> ResolveTextFiles(const base::Context& ctx,
                                                     const entities::MultimodalContent* content,
                                                     zeru::MediaService* service) {
  std::vector<TextFile> files;
  for (const auto& attachment :
       entities::MultimodalContent::AttachmentsOfKind(content, entities::ContentKind::kFile)) {
    if (attachment->IsPDF()) continue;
    const std::string name = AttachmentName(*attachment);
    std::string bytes;
    if (HasInlineBytes(*attachment)) {
      bytes = std::string(AsText(attachment->InlineData->Data));
    } else if (attachment->MediaID.empty()) {
      return base::Fail(ErrorName(name) + " must use inline data or a media file reference");
    } else if (service == nullptr) {
      return base::Fail("cannot resolve " + ErrorName(name) + ": media service is unavailable");
    } else {
      auto resolved = service->ResolveMedia(ctx, attachment->MediaID);
      if (!resolved) return base::Wrap(resolved, "resolve " + ErrorName(name));
      if (resolved->Data) bytes = *resolved->Data;
    }
    if (bytes.size() > kMaxTextFileBytes) {
      return base::Fail(fmt::format("{} is larger than the {} KB limit for text files",
                                    ErrorName(name), kMaxTextFileBytes / 1024));
    }
    if (!base::IsValidUtf8(bytes) || bytes.find('\0') != std::string::npos) {
      return base::Fail(ErrorName(name) + " is not a text file or PDF");
    }
    files.push_back({name, std::move(bytes)});
  }
  return files;
}

std::string TextFilePromptContext(const std::vector<TextFile>& files) {
  std::string text;
  for (const TextFile& file : files) {
    std::string fence = "```";
    while (file.Text.find(fence) != std::string::npos) fence += '`';
    std::string_view body = file.Text;
    while (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    text += fmt::format("\n\n[Attached file: {}]\n{}\n{}\n{}", file.Filename, fence, body, fence);
  }
  return text;
}

base::Result<std::vector<SavedFile>> SaveFiles(const base::Context& ctx,
                                               const entities::MultimodalContent* content,
                                               zeru::MediaService* service,
                                               const fs::path& folder) {
  std::vector<SavedFile> saved;
  const auto attachments =
      entities::MultimodalContent::AttachmentsOfKind(content, entities::ContentKind::kFile);
  if (attachments.empty()) return saved;
  if (folder.empty()) return base::Fail("file attachment directory is unavailable");
  for (std::size_t n = 0; n < attachments.size(); ++n) {
    const entities::AttachmentPart& attachment = *attachments[n];
    const std::string name = AttachmentName(attachment);
    const std::string key =
        !attachment.MediaID.empty() ? attachment.MediaID : fmt::format("inline-{}-{}", n, name);
    const fs::path directory = folder / FolderKey(key);
    if (auto made = MakePrivateFolder(directory); !made) {
      return base::Wrap(made, "create file attachment directory");
    }
    const fs::path path = directory / name;
    if (HasInlineBytes(attachment)) {
      if (auto written = base::posix::ReplaceFile(path, AsText(attachment.InlineData->Data), 0600);
          !written) {
        return base::Wrap(written, "write " + ErrorName(name));
      }
    } else if (attachment.MediaID.empty()) {
      return base::Fail(ErrorName(name) + " must use inline data or a media file reference");
    } else if (service == nullptr) {
      return base::Fail("cannot download " + ErrorName(name) + ": media service is unavailable");
    } else if (auto downloaded =
                   service->ResolveMediaToFile(ctx, attachment.MediaID, path, kMaxDownloadBytes);
               !downloaded) {
      return base::Wrap(downloaded, "download " + ErrorName(name));
    }
    auto size = FileSize(path);
    if (!size) return base::Wrap(size, "stat " + ErrorName(name));
    saved.push_back({name, attachment.MimeType, path.string(), *size});
  }
  return saved;
}

std::string SavedFilePromptContext(const std::vector<SavedFile>& files) {
  std::string text;
  for (const SavedFile& file : files) {
    AppendSavedBlock(text, "[Attached file]", file, "Read the file from the local path.");
  }
  return text;
}

base::Result<std::vector<ImageAttachment>> ResolveImages(const base::Context& ctx,
                                                         const entities::MultimodalContent* content,
                                                         zeru::MediaService* service) {
  std::vector<ImageAttachment> images;
  for (const auto& attachment :
       entities::MultimodalContent::AttachmentsOfKind(content, entities::ContentKind::kImage)) {
    ImageAttachment image;
    const std::string_view declared = base::TrimSpace(attachment->MimeType);
    if (HasInlineBytes(*attachment)) {
      image.Data = attachment->InlineData->Data;
      image.MimeType = !attachment->InlineData->MimeType.empty() ? attachment->InlineData->MimeType
                                                                 : std::string(declared);
    } else if (attachment->MediaID.empty()) {
      return base::Fail("image must use inline data or a media file reference");
    } else if (service == nullptr) {
      return base::Fail("cannot resolve image " + ErrorName(attachment->MediaID) +
                        ": media service is unavailable");
    } else {
      auto resolved = service->ResolveMedia(ctx, attachment->MediaID);
      if (!resolved) {
        return base::Wrap(resolved, "resolve image " + ErrorName(attachment->MediaID));
      }
      if (resolved->Data) image.Data.assign(resolved->Data->begin(), resolved->Data->end());
      image.MimeType = !resolved->MimeType.empty() ? resolved->MimeType : std::string(declared);
    }
    if (image.MimeType.empty()) image.MimeType = "image/png";
    image.Filename = std::string(base::TrimSpace(attachment->Filename));
    image.MediaID = std::string(base::TrimSpace(attachment->MediaID));
    images.push_back(std::move(image));
  }
  return images;
}

base::Result<std::vector<SavedFile>> SaveImageAttachments(
    const std::vector<ImageAttachment>& images, const fs::path& folder) {
  std::vector<SavedFile> saved;
  if (images.empty()) return saved;
  if (folder.empty()) return base::Fail("image attachment directory is unavailable");
  for (std::size_t i = 0; i < images.size(); ++i) {
    const ImageAttachment& image = images[i];
    std::string name = OwnName(image.Filename);
    if (name.empty()) name = fmt::format("image-{}{}", i + 1, ImageExtension(image.MimeType));
    const std::string key =
        !image.MediaID.empty() ? image.MediaID : fmt::format("inline-image-{}-{}", i, name);
    const fs::path directory = folder / FolderKey(key);
    if (auto made = MakePrivateFolder(directory); !made) {
      return base::Wrap(made, "create image attachment directory");
    }
    const fs::path path = directory / name;
    if (auto written = base::posix::ReplaceFile(path, AsText(image.Data), 0600); !written) {
      return base::Wrap(written, "write " + ErrorName(name));
    }
    saved.push_back(
        {name, image.MimeType, path.string(), static_cast<std::int64_t>(image.Data.size())});
  }
  return saved;
}

std::string SavedImagePromptContext(const std::vector<SavedFile>& images) {
  std::string text;
  for (const SavedFile& image : images) {
    AppendSavedBlock(text, "[Attached image]", image,
                     "This image is also saved at the local path above for tools or CLI "
                     "commands that need a file path.");
  }
  return text;
}

}  // namespace media
