#pragma once

#include <span>
#include <vector>

#include "common/v1/content_types.pb.h"
#include "models/v1/models_types.pb.h"

namespace rules::pricing {

// The attachment kinds a model reads, from its `input_modalities`: text gives TEXT and FILE,
// image gives IMAGE, voice gives nothing. Unspecified and unknown entries are dropped, and a
// list left empty counts as text; so does a model missing from the catalogue (nullptr). In the
// order TEXT, IMAGE, FILE.
std::vector<common::v1::ContentKind> ModelAttachmentKinds(const models::v1::Model* model);

// The attachment kinds a workflow step takes when its input goes to all of `models`: only the
// kinds that every model reads, plus VIDEO when IMAGE remains and `video_supported` (videos
// reach models as contact-sheet images). No models give TEXT alone. In the order TEXT, IMAGE,
// VIDEO, FILE.
std::vector<common::v1::ContentKind> AcceptedAttachmentKinds(
    std::span<const models::v1::Model* const> models, bool video_supported);

}  // namespace rules::pricing
