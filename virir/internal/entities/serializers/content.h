#pragma once

#include <optional>
#include <vector>

#include <google/protobuf/repeated_field.h>

#include "common/v1/content_types.pb.h"
#include "common/v1/session_types.pb.h"
#include "common/v1/theme_types.pb.h"
#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/content.h"

// Conversion of content between the agent's records and the common.v1 messages: multimodal
// content, accepted content kinds, session peers and render sources. A null record converts to
// a null record (an empty optional message); enumerations pass as their numbers. None of these
// fail.
namespace serializers {

using entities::Ref;

// Parts one for one, in order; an absent entity part is written as an empty part so that
// positions are kept.
std::optional<common::v1::MultimodalContent> MultimodalContentToProto(
    const entities::MultimodalContent* content);
Ref<entities::MultimodalContent> MultimodalContentFromProto(
    const common::v1::MultimodalContent* content);

// A part with an attachment becomes the attachment case (its text is dropped); otherwise the
// text case, also for an empty text. A schema part with neither case gives an empty part.
std::optional<common::v1::ContentPart> ContentPartToProto(const entities::ContentPart* part);
Ref<entities::ContentPart> ContentPartFromProto(const common::v1::ContentPart* part);

// The source is the first of: a non-empty URL, inline data, a non-empty media id.
std::optional<common::v1::AttachmentPart> AttachmentPartToProto(
    const entities::AttachmentPart* attachment);
Ref<entities::AttachmentPart> AttachmentPartFromProto(const common::v1::AttachmentPart* attachment);

// The kinds in order, without 0 and without repeats.
std::vector<common::v1::ContentKind> ContentKindsToProto(
    const std::vector<entities::ContentKind>& kinds);
std::vector<entities::ContentKind> ContentKindsFromProto(
    const google::protobuf::RepeatedField<int>& kinds);

// All seven fields, whatever they hold.
std::optional<common::v1::SessionPeer> SessionPeerToProto(const entities::SessionPeer* peer);
// Null for an absent peer or one whose history id is empty.
Ref<entities::SessionPeer> SessionPeerFromProto(const common::v1::SessionPeer* peer);

// The language keeps its presence (present and empty stays present).
std::optional<common::v1::RenderSource> RenderSourceToProto(const entities::RenderSource* source);
Ref<entities::RenderSource> RenderSourceFromProto(const common::v1::RenderSource* source);

std::optional<common::v1::SyntaxArtifact> SyntaxArtifactToProto(
    const entities::SyntaxArtifact* artifact);
Ref<entities::SyntaxArtifact> SyntaxArtifactFromProto(const common::v1::SyntaxArtifact* artifact);
common::v1::SyntaxTokenSpan SyntaxTokenSpanToProto(const entities::SyntaxTokenSpan& span);
entities::SyntaxTokenSpan SyntaxTokenSpanFromProto(const common::v1::SyntaxTokenSpan& span);

// Present only for a present message (a field of a message that may be unset).
template <typename Message>
const Message* Present(bool has, const Message& message) {
  return has ? &message : nullptr;
}

}  // namespace serializers
