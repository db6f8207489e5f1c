#include "virir/internal/agents/virir.h"

#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <vector>

#include "base/posix/errno_error.h"
#include "base/text.h"
#include "virir/internal/agents/llms/models.h"
#include "virir/internal/agents/model_choice.h"
#include "virir/internal/media/attachments.h"
#include "virir/internal/media/video.h"
#include "virir/internal/networking/manager.h"

namespace agents {
namespace {

using entities::ContentKind;

// What the model is told to do with a video beyond its contact sheet.
constexpr std::string_view kVideoInstruction =
    "Use video_frames with the local path when detailed frames are needed.";

// The prefix of the folder a message's videos are downloaded into.
constexpr std::string_view kWorkflowMediaPrefix = "zeru-workflow-media-";

std::vector<ContentKind> TextOnly() { return {ContentKind::kText}; }

// A new private folder "zeru-workflow-media-<random>" in the system's temporary folder.
base::Result<std::filesystem::path> MakeWorkflowMediaFolder() {
  std::error_code error;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
  if (error) return base::Fail(error.message());
  std::string pattern = (temp / kWorkflowMediaPrefix).string() + "XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    return std::unexpected(base::posix::ErrnoError("mkdtemp", pattern, errno));
  }
  return std::filesystem::path(pattern);
}

}  // namespace

std::set<ContentKind> Virir::modelContentKinds(const entities::LLMModel* model) {
  std::vector<std::string> modalities;
  if (model != nullptr && model->Model) modalities = model->Model->InputModalities;
  if (modalities.empty()) modalities = {"text"};
  std::set<ContentKind> kinds;
  for (const std::string& modality : modalities) {
    const std::string word = base::AsciiLower(base::TrimSpace(modality));
    if (word == "text") kinds.insert(ContentKind::kText);
    if (word == "image") kinds.insert(ContentKind::kImage);
  }
  if (kinds.contains(ContentKind::kText)) kinds.insert(ContentKind::kFile);
  return kinds;
}

std::vector<ContentKind> Virir::acceptedContentKindsForModels(
    const std::vector<entities::LLMModel>& models) const {
  if (models.empty()) return TextOnly();
  std::set<ContentKind> kinds = modelContentKinds(&models.front());
  for (std::size_t i = 1; i < models.size(); ++i) {
    const std::set<ContentKind> other = modelContentKinds(&models[i]);
    std::erase_if(kinds, [&other](ContentKind kind) { return !other.contains(kind); });
  }
  // Videos reach models as contact-sheet images, made with ffmpeg from downloaded media (the
  // manager always holds a media service).
  if (kinds.contains(ContentKind::kImage) && media::Executable("ffmpeg") &&
      media::Executable("ffprobe")) {
    kinds.insert(ContentKind::kVideo);
  }
  std::vector<ContentKind> accepted;
  for (ContentKind kind :
       {ContentKind::kText, ContentKind::kImage, ContentKind::kVideo, ContentKind::kFile}) {
    if (kinds.contains(kind)) accepted.push_back(kind);
  }
  return accepted;
}

std::vector<ContentKind> Virir::AcceptedContentKindsForStep(const entities::WorkflowStep& step,
                                                            const entities::Workflow& workflow) {
  const std::vector<entities::Model> catalogue = AvailableModels();
  if (step.ExpectedOutputs.size() > 1 && step.HasModelMetadata()) {
    // A step model missing from the catalogue counts as text-only.
    auto own = GetModelParams(step, workflow, catalogue);
    return acceptedContentKindsForModels({own ? *own : entities::LLMModel{}});
  }
  std::vector<entities::LLMModel> models;
  for (const entities::ExpectedOutput& output : step.ExpectedOutputs) {
    bool direct_response = false;
    for (const entities::OutputItem& listed : output.OutputItems) {
      const entities::OutputItem item = withSessionModel(listed);
      if (item.Purpose != entities::OutputItemPurpose::kDirectResponse) continue;
      direct_response = true;
      const auto [params, has_model] = item.GetModelMetadata();
      if (!has_model) return TextOnly();
      const auto entity = llms::ModelEntity(catalogue, params);
      models.push_back(entity ? *entity : entities::LLMModel{});
    }
    if (!direct_response) return TextOnly();
  }
  return acceptedContentKindsForModels(models);
}

base::Result<Virir::PreparedContent> Virir::prepareInputContent(
    const base::Context& ctx, const entities::Ref<entities::MultimodalContent>& content) {
  rememberUserImages(content.get());
  zeru::MediaService* const service = &manager_.GetMediaService();
  auto files = media::ResolveTextFiles(ctx, content.get(), service);
  if (!files) return std::unexpected(files.error());
  PreparedContent prepared{content, media::TextFilePromptContext(*files)};
  if (entities::MultimodalContent::AttachmentsOfKind(content.get(), ContentKind::kVideo).empty()) {
    return prepared;
  }

  auto folder = MakeWorkflowMediaFolder();
  if (!folder) return base::Wrap(folder, "create workflow media directory");
  if (auto registered = RegisterTemporaryPath(folder->string()); !registered) {
    std::error_code ignored;
    std::filesystem::remove_all(*folder, ignored);
    return base::Wrap(registered, "register workflow media directory");
  }
  auto videos = media::PrepareVideoAttachments(ctx, content.get(), service, *folder);
  if (!videos) return std::unexpected(videos.error());

  auto copy = entities::MultimodalContent::Clone(content.get());
  for (const media::VideoAttachment& video : *videos) {
    auto sheet = std::make_shared<entities::AttachmentPart>();
    sheet->Kind = ContentKind::kImage;
    sheet->MimeType = "image/png";
    sheet->InlineData = std::make_shared<entities::InlineData>();
    sheet->InlineData->Data = video.Contact;
    sheet->InlineData->MimeType = "image/png";
    auto part = std::make_shared<entities::ContentPart>();
    part->Attachment = std::move(sheet);
    copy->Parts.push_back(std::move(part));
  }
  prepared.content = StoreSessionMedia(ctx, copy);
  prepared.text += media::VideoPromptContextWithInstruction(*videos, kVideoInstruction);
  return prepared;
}

void Virir::rememberUserImages(const entities::MultimodalContent* content) {
  auto images = std::make_shared<entities::MultimodalContent>();
  for (const auto& image : entities::MultimodalContent::ImageParts(content)) {
    auto part = std::make_shared<entities::ContentPart>();
    part->Attachment = entities::AttachmentPart::Clone(image.get());
    images->Parts.push_back(std::move(part));
  }
  if (images->Parts.empty()) return;
  std::unique_lock lock(mu_);
  latest_user_images_ = std::move(images);
}

entities::Ref<entities::MultimodalContent> Virir::LatestUserImages() const {
  std::shared_lock lock(mu_);
  return entities::MultimodalContent::Clone(latest_user_images_.get());
}

}  // namespace agents
