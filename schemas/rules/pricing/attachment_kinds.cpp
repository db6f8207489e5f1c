#include "schemas/rules/pricing/attachment_kinds.h"

#include <array>
#include <cstdint>

namespace rules::pricing {
namespace {

using common::v1::ContentKind;

enum Kind : uint8_t { kText = 1, kImage = 2, kVideo = 4, kFile = 8 };

uint8_t KindsOf(const models::v1::Model* model) {
  uint8_t kinds = 0;
  bool any = false;
  if (model != nullptr) {
    for (const int modality : model->input_modalities()) {
      switch (modality) {
        case models::v1::MODEL_INPUT_MODALITY_TEXT:
          kinds |= kText | kFile;
          any = true;
          break;
        case models::v1::MODEL_INPUT_MODALITY_IMAGE:
          kinds |= kImage;
          any = true;
          break;
        case models::v1::MODEL_INPUT_MODALITY_VOICE:
          any = true;
          break;
        default:
          break;
      }
    }
  }
  return any ? kinds : static_cast<uint8_t>(kText | kFile);
}

std::vector<ContentKind> InOrder(uint8_t kinds) {
  constexpr std::array<std::pair<Kind, ContentKind>, 4> kOrder{{
      {kText, common::v1::CONTENT_KIND_TEXT},
      {kImage, common::v1::CONTENT_KIND_IMAGE},
      {kVideo, common::v1::CONTENT_KIND_VIDEO},
      {kFile, common::v1::CONTENT_KIND_FILE},
  }};
  std::vector<ContentKind> ordered;
  for (const auto& [bit, kind] : kOrder) {
    if (kinds & bit) ordered.push_back(kind);
  }
  return ordered;
}

}  // namespace

std::vector<ContentKind> ModelAttachmentKinds(const models::v1::Model* model) {
  return InOrder(KindsOf(model));
}

std::vector<ContentKind> AcceptedAttachmentKinds(std::span<const models::v1::Model* const> models,
                                                 bool video_supported) {
  if (models.empty()) return {common::v1::CONTENT_KIND_TEXT};
  uint8_t kinds = KindsOf(models.front());
  for (const models::v1::Model* model : models.subspan(1)) kinds &= KindsOf(model);
  if ((kinds & kImage) && video_supported) kinds |= kVideo;
  return InOrder(kinds);
}

}  // namespace rules::pricing
