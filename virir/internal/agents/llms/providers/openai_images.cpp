#include "virir/internal/agents/llms/providers/openai_images.h"

#include <cerrno>
#include <mutex>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "base/go_format.h"
#include "base/posix/errno_error.h"
#include "base/posix/files.h"
#include "base/posix/io.h"
#include "base/private_dir.h"
#include "virir/internal/agents/llms/providers/openai_responses.h"
#include "virir/internal/agents/llms/providers/openai_wire_names.h"
#include "virir/internal/media/resolver.h"
#include "virir/internal/networking/zeru/media_service.h"

namespace providers {
namespace {

struct ImageFormat {
  std::string_view mime_type;
  std::string_view extension;
};

ImageFormat FormatOf(std::string_view output_format) {
  if (output_format == "jpeg") return {"image/jpeg", ".jpg"};
  if (output_format == "webp") return {"image/webp", ".webp"};
  return {"image/png", ".png"};
}

std::string StringMember(const nlohmann::json& object, const char* name) {
  const auto found = object.find(name);
  if (found == object.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

// The object an item's JSON text holds.
base::Result<nlohmann::json> DecodeObject(std::string_view item) {
  auto decoded = decodeOpenAIEventJSON(item);
  if (!decoded) return std::unexpected(decoded.error());
  nlohmann::json value = std::move(*decoded);
  if (!value.is_object()) {
    return base::Fail(
        fmt::format("cannot decode {} into an output item object", value.type_name()));
  }
  return value;
}

std::string Encode(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

openAIGeneratedImages::openAIGeneratedImages(std::filesystem::path folder)
    : folder_(std::move(folder)) {}

std::filesystem::path openAIGeneratedImages::PathOf(std::string_view media_id) const {
  std::shared_lock lock(mu_);
  const auto found = paths_.find(media_id);
  return found == paths_.end() ? std::filesystem::path() : found->second;
}

base::Result<openAIStoredImages> openAIGeneratedImages::storeGeneratedImages(
    const base::Context& ctx, const std::vector<std::string>& items, zeru::MediaService* media,
    const RegisterTemporaryPathFunc& register_temporary_path, std::string_view output_format) {
  openAIStoredImages stored{.items = items, .content = nullptr};
  if (items.empty()) return stored;
  const ImageFormat format = FormatOf(output_format);
  int number = 0;
  for (std::string& text : stored.items) {
    auto item = DecodeObject(text);
    if (!item) return base::Wrap(item, "decode OpenAI response output item");
    if (StringMember(*item, "type") != openai_wire::kImageGenerationCall) continue;
    const std::string result = StringMember(*item, "result");
    if (result.empty()) {
      if (StringMember(*item, "status") == "failed") {
        return base::Fail("OpenAI image generation failed");
      }
      continue;
    }
    if (result.starts_with(kOpenAIMediaReferencePrefix)) continue;
    auto decoded = base::DecodeBase64(result);
    if (!decoded) return base::Wrap(decoded, "decode OpenAI generated image");
    if (media == nullptr) {
      return base::Fail("OpenAI generated image output but media service is not configured");
    }
    ++number;
    const std::string filename =
        fmt::format("openai-generated-image-{}{}", number, format.extension);
    zeru::MediaBytes bytes = zeru::ShareBytes(
        std::string(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
    auto media_id = media->UploadMediaWithPurpose(ctx, filename, format.mime_type, bytes,
                                                  media::v1::MEDIA_PURPOSE_SESSION_UPLOAD);
    if (!media_id) {
      return base::Wrap(media_id, fmt::format("upload OpenAI generated image {}", number));
    }

    std::filesystem::path folder = folder_;
    if (folder.empty()) {
      auto private_dir = base::PrivateDir();
      if (!private_dir) return base::Wrap(private_dir, "create OpenAI generated image temp file");
      folder = *private_dir;
    }
    auto file = base::posix::CreateUniqueFile(folder, "zeru-openai-generated-", format.extension);
    if (!file) return base::Wrap(file, "create OpenAI generated image temp file");
    std::error_code ignored;
    if (const int err = base::posix::WriteAll(file->fd.get(), *bytes); err != 0) {
      file->fd.Reset();
      std::filesystem::remove(file->path, ignored);
      return std::unexpected(base::posix::ErrnoError("write", file->path.string(), err)
                                 .Wrap("write OpenAI generated image temp file"));
    }
    if (const int err = file->fd.Close(); err != 0) {
      std::filesystem::remove(file->path, ignored);
      return std::unexpected(base::posix::ErrnoError("close", file->path.string(), err)
                                 .Wrap("write OpenAI generated image temp file"));
    }
    if (!register_temporary_path) {
      std::filesystem::remove(file->path, ignored);
      return base::Fail("temporary path registration is not configured");
    }
    if (auto registered = register_temporary_path(file->path.string()); !registered) {
      std::filesystem::remove(file->path, ignored);
      return base::Wrap(registered, "register OpenAI generated image temp file");
    }
    {
      std::unique_lock lock(mu_);
      paths_.insert_or_assign(*media_id, file->path);
    }

    (*item)["result"] = std::string(kOpenAIMediaReferencePrefix) + *media_id;
    text = Encode(*item);

    auto attachment = std::make_shared<entities::AttachmentPart>();
    attachment->MediaID = *media_id;
    attachment->Kind = entities::ContentKind::kImage;
    attachment->MimeType = std::string(format.mime_type);
    attachment->Filename = filename;
    attachment->SizeBytes = static_cast<std::int64_t>(bytes->size());
    attachment->ImageDetail = entities::ImageDetail::kOriginal;
    auto part = std::make_shared<entities::ContentPart>();
    part->Attachment = std::move(attachment);
    if (!stored.content) stored.content = std::make_shared<entities::MultimodalContent>();
    stored.content->Parts.push_back(std::move(part));
  }
  return stored;
}

base::Result<std::string> openAIGeneratedImages::materializeGeneratedImageResult(
    const base::Context& ctx, std::string_view item_text, media::Resolver* resolver) {
  auto decoded = decodeOpenAIEventJSON(item_text);
  if (!decoded) return base::Fail("invalid OpenAI response output item");
  nlohmann::json item = std::move(*decoded);
  if (!item.is_object()) {
    return base::Fail(fmt::format("cannot decode {} into an output item object", item.type_name()));
  }
  const std::string result = StringMember(item, "result");
  if (StringMember(item, "type") != openai_wire::kImageGenerationCall ||
      !result.starts_with(kOpenAIMediaReferencePrefix)) {
    return std::string(item_text);
  }
  const std::string media_id = result.substr(kOpenAIMediaReferencePrefix.size());
  if (media_id.empty()) return base::Fail("OpenAI image generation output has empty media ID");

  std::string bytes;
  if (const std::filesystem::path path = PathOf(media_id); !path.empty()) {
    auto read = base::posix::ReadFile(path, kMaxOpenAIGeneratedImageFile);
    if (read) bytes = std::move(*read);
  }
  if (bytes.empty()) {
    const std::string shown = base::CutForError(media_id).text;
    if (resolver == nullptr) return base::Fail("cannot resolve OpenAI generated image " + shown);
    auto resolved = resolver->Resolve(ctx, media_id);
    if (!resolved) return base::Wrap(resolved, "resolve OpenAI generated image " + shown);
    if (resolved->Data) bytes = *resolved->Data;
  }
  const std::string id = StringMember(item, "id");
  if (id.empty()) return base::Fail("OpenAI image generation output has empty call ID");
  std::string status = StringMember(item, "status");
  if (status.empty()) status = "completed";
  nlohmann::json sent = {
      {"id", id},
      {"type", openai_wire::kImageGenerationCall},
      {"status", status},
      {"result", base::EncodeBase64(bytes)},
  };
  return Encode(sent);
}

}  // namespace providers
