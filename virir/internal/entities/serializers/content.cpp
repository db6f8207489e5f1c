#include "virir/internal/entities/serializers/content.h"

#include <set>

namespace serializers {

std::optional<common::v1::MultimodalContent> MultimodalContentToProto(
    const entities::MultimodalContent* content) {
  if (content == nullptr) return std::nullopt;
  common::v1::MultimodalContent message;
  for (const Ref<entities::ContentPart>& part : content->Parts) {
    common::v1::ContentPart* added = message.add_parts();
    if (auto converted = ContentPartToProto(part.get())) *added = *std::move(converted);
  }
  return message;
}

Ref<entities::MultimodalContent> MultimodalContentFromProto(
    const common::v1::MultimodalContent* content) {
  if (content == nullptr) return nullptr;
  auto entity = std::make_shared<entities::MultimodalContent>();
  for (const common::v1::ContentPart& part : content->parts()) {
    entity->Parts.push_back(ContentPartFromProto(&part));
  }
  return entity;
}

std::optional<common::v1::ContentPart> ContentPartToProto(const entities::ContentPart* part) {
  if (part == nullptr) return std::nullopt;
  common::v1::ContentPart message;
  if (part->Attachment) {
    *message.mutable_attachment() = *AttachmentPartToProto(part->Attachment.get());
  } else {
    message.set_text(part->Text);
  }
  return message;
}

Ref<entities::ContentPart> ContentPartFromProto(const common::v1::ContentPart* part) {
  if (part == nullptr) return nullptr;
  auto entity = std::make_shared<entities::ContentPart>();
  if (part->has_text()) entity->Text = part->text();
  if (part->has_attachment()) entity->Attachment = AttachmentPartFromProto(&part->attachment());
  return entity;
}

std::optional<common::v1::AttachmentPart> AttachmentPartToProto(
    const entities::AttachmentPart* attachment) {
  if (attachment == nullptr) return std::nullopt;
  common::v1::AttachmentPart message;
  if (!attachment->URL.empty()) {
    message.set_url(attachment->URL);
  } else if (attachment->InlineData) {
    common::v1::InlineData* inline_data = message.mutable_inline_data();
    inline_data->set_data(
        std::string(attachment->InlineData->Data.begin(), attachment->InlineData->Data.end()));
    inline_data->set_mime_type(attachment->InlineData->MimeType);
  } else if (!attachment->MediaID.empty()) {
    message.set_media_id(attachment->MediaID);
  }
  message.set_kind(static_cast<common::v1::ContentKind>(attachment->Kind));
  message.set_mime_type(attachment->MimeType);
  message.set_filename(attachment->Filename);
  message.set_size_bytes(attachment->SizeBytes);
  message.set_thumbnail_media_id(attachment->ThumbnailMediaID);
  message.set_thumbnail_mime_type(attachment->ThumbnailMimeType);
  message.set_image_detail(static_cast<common::v1::ImageDetail>(attachment->ImageDetail));
  message.set_duration_ms(attachment->DurationMS);
  message.set_voice_response_stream_id(attachment->VoiceResponseStreamID);
  return message;
}

Ref<entities::AttachmentPart> AttachmentPartFromProto(
    const common::v1::AttachmentPart* attachment) {
  if (attachment == nullptr) return nullptr;
  auto entity = std::make_shared<entities::AttachmentPart>();
  switch (attachment->source_case()) {
    case common::v1::AttachmentPart::kUrl:
      entity->URL = attachment->url();
      break;
    case common::v1::AttachmentPart::kInlineData:
      entity->InlineData = std::make_shared<entities::InlineData>();
      entity->InlineData->Data.assign(attachment->inline_data().data().begin(),
                                      attachment->inline_data().data().end());
      entity->InlineData->MimeType = attachment->inline_data().mime_type();
      break;
    case common::v1::AttachmentPart::kMediaId:
      entity->MediaID = attachment->media_id();
      break;
    default:
      break;
  }
  entity->Kind = static_cast<entities::ContentKind>(attachment->kind());
  entity->MimeType = attachment->mime_type();
  entity->Filename = attachment->filename();
  entity->SizeBytes = attachment->size_bytes();
  entity->ThumbnailMediaID = attachment->thumbnail_media_id();
  entity->ThumbnailMimeType = attachment->thumbnail_mime_type();
  entity->ImageDetail = static_cast<entities::ImageDetail>(attachment->image_detail());
  entity->DurationMS = attachment->duration_ms();
  entity->VoiceResponseStreamID = attachment->voice_response_stream_id();
  return entity;
}

namespace {

// The kinds in order, each once, without unspecified.
template <typename Kinds>
std::vector<int> KeptKinds(const Kinds& kinds) {
  std::vector<int> kept;
  std::set<int> seen;
  for (const auto kind : kinds) {
    const int number = static_cast<int>(kind);
    if (number != 0 && seen.insert(number).second) kept.push_back(number);
  }
  return kept;
}

}  // namespace

std::vector<common::v1::ContentKind> ContentKindsToProto(
    const std::vector<entities::ContentKind>& kinds) {
  std::vector<common::v1::ContentKind> out;
  for (const int kind : KeptKinds(kinds)) out.push_back(static_cast<common::v1::ContentKind>(kind));
  return out;
}

std::vector<entities::ContentKind> ContentKindsFromProto(
    const google::protobuf::RepeatedField<int>& kinds) {
  std::vector<entities::ContentKind> out;
  for (const int kind : KeptKinds(kinds)) out.push_back(static_cast<entities::ContentKind>(kind));
  return out;
}

std::optional<common::v1::SessionPeer> SessionPeerToProto(const entities::SessionPeer* peer) {
  if (peer == nullptr) return std::nullopt;
  common::v1::SessionPeer message;
  message.set_history_id(peer->HistoryID);
  message.set_kind(static_cast<common::v1::SessionPeerKind>(peer->Kind));
  message.set_name(peer->Name);
  message.set_workflow_id(peer->WorkflowID);
  message.set_engine(static_cast<common::v1::CodingEngine>(peer->Engine));
  message.set_repo_key(peer->RepoKey);
  message.set_repo_path(peer->RepoPath);
  return message;
}

Ref<entities::SessionPeer> SessionPeerFromProto(const common::v1::SessionPeer* peer) {
  if (peer == nullptr || peer->history_id().empty()) return nullptr;
  auto entity = std::make_shared<entities::SessionPeer>();
  entity->HistoryID = peer->history_id();
  entity->Kind = static_cast<entities::SessionPeerKind>(peer->kind());
  entity->Name = peer->name();
  entity->WorkflowID = peer->workflow_id();
  entity->Engine = peer->engine();
  entity->RepoKey = peer->repo_key();
  entity->RepoPath = peer->repo_path();
  return entity;
}

common::v1::SyntaxTokenSpan SyntaxTokenSpanToProto(const entities::SyntaxTokenSpan& span) {
  common::v1::SyntaxTokenSpan message;
  message.set_start_utf8(span.StartUTF8);
  message.set_length_utf8(span.LengthUTF8);
  message.set_kind(span.Kind);
  return message;
}

entities::SyntaxTokenSpan SyntaxTokenSpanFromProto(const common::v1::SyntaxTokenSpan& span) {
  entities::SyntaxTokenSpan entity;
  entity.StartUTF8 = span.start_utf8();
  entity.LengthUTF8 = span.length_utf8();
  entity.Kind = span.kind();
  return entity;
}

std::optional<common::v1::SyntaxArtifact> SyntaxArtifactToProto(
    const entities::SyntaxArtifact* artifact) {
  if (artifact == nullptr) return std::nullopt;
  common::v1::SyntaxArtifact message;
  message.set_source_fingerprint(artifact->SourceFingerprint);
  message.set_language(artifact->Language);
  message.set_tokenizer(artifact->Tokenizer);
  message.set_tokenizer_version(artifact->TokenizerVersion);
  for (const entities::SyntaxTokenSpan& span : artifact->Spans) {
    *message.add_spans() = SyntaxTokenSpanToProto(span);
  }
  return message;
}

Ref<entities::SyntaxArtifact> SyntaxArtifactFromProto(const common::v1::SyntaxArtifact* artifact) {
  if (artifact == nullptr) return nullptr;
  auto entity = std::make_shared<entities::SyntaxArtifact>();
  entity->SourceFingerprint = artifact->source_fingerprint();
  entity->Language = artifact->language();
  entity->Tokenizer = artifact->tokenizer();
  entity->TokenizerVersion = artifact->tokenizer_version();
  for (const common::v1::SyntaxTokenSpan& span : artifact->spans()) {
    entity->Spans.push_back(SyntaxTokenSpanFromProto(span));
  }
  return entity;
}

std::optional<common::v1::RenderSource> RenderSourceToProto(const entities::RenderSource* source) {
  if (source == nullptr) return std::nullopt;
  common::v1::RenderSource message;
  message.set_kind(source->Kind);
  message.set_text(source->Text);
  if (source->Language) message.set_language(*source->Language);
  if (auto syntax = SyntaxArtifactToProto(source->SyntaxArtifact.get())) {
    *message.mutable_syntax_artifact() = *std::move(syntax);
  }
  return message;
}

Ref<entities::RenderSource> RenderSourceFromProto(const common::v1::RenderSource* source) {
  if (source == nullptr) return nullptr;
  auto entity = std::make_shared<entities::RenderSource>();
  entity->Kind = source->kind();
  entity->Text = source->text();
  if (source->has_language()) entity->Language = source->language();
  entity->SyntaxArtifact =
      SyntaxArtifactFromProto(Present(source->has_syntax_artifact(), source->syntax_artifact()));
  return entity;
}

}  // namespace serializers
