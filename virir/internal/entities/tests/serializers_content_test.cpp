#include <gtest/gtest.h>

#include "virir/internal/entities/serializers/content.h"

namespace serializers {
namespace {

using entities::ContentKind;

TEST(ContentConversion, PartRule) {
  entities::MultimodalContent content;
  auto both = std::make_shared<entities::ContentPart>();
  both->Text = "lost";
  both->Attachment = std::make_shared<entities::AttachmentPart>();
  both->Attachment->MediaID = "m1";
  content.Parts = {both, std::make_shared<entities::ContentPart>(), nullptr};

  const auto message = MultimodalContentToProto(&content);
  ASSERT_TRUE(message.has_value());
  ASSERT_EQ(message->parts_size(), 3);
  EXPECT_TRUE(message->parts(0).has_attachment());
  EXPECT_EQ(message->parts(0).attachment().media_id(), "m1");
  EXPECT_TRUE(message->parts(1).has_text());
  EXPECT_EQ(message->parts(1).text(), "");
  EXPECT_EQ(message->parts(2).part_case(), common::v1::ContentPart::PART_NOT_SET);

  common::v1::MultimodalContent schema;
  schema.add_parts();
  schema.add_parts()->mutable_attachment()->set_kind(common::v1::CONTENT_KIND_FILE);
  const auto back = MultimodalContentFromProto(&schema);
  ASSERT_EQ(back->Parts.size(), 2u);
  ASSERT_NE(back->Parts[0], nullptr);
  EXPECT_EQ(back->Parts[0]->Text, "");
  EXPECT_EQ(back->Parts[0]->Attachment, nullptr);
  EXPECT_EQ(back->Parts[1]->Attachment->Kind, ContentKind::kFile);

  EXPECT_FALSE(MultimodalContentToProto(nullptr).has_value());
  EXPECT_EQ(MultimodalContentFromProto(nullptr), nullptr);
}

TEST(ContentConversion, AttachmentSourceAndFields) {
  entities::AttachmentPart attachment;
  attachment.URL = "https://x/a.png";
  attachment.InlineData = std::make_shared<entities::InlineData>();
  attachment.InlineData->Data = {'p', 'n', 'g'};
  attachment.InlineData->MimeType = "image/png";
  attachment.MediaID = "m";
  attachment.Kind = static_cast<ContentKind>(9);
  attachment.SizeBytes = -5;
  attachment.DurationMS = 18446744073709551615u;
  attachment.ImageDetail = entities::ImageDetail::kOriginal;
  attachment.VoiceResponseStreamID = "v";
  EXPECT_EQ(AttachmentPartToProto(&attachment)->source_case(), common::v1::AttachmentPart::kUrl);

  attachment.URL.clear();
  const auto inline_message = AttachmentPartToProto(&attachment);
  ASSERT_EQ(inline_message->source_case(), common::v1::AttachmentPart::kInlineData);
  EXPECT_EQ(inline_message->inline_data().data(), "png");
  EXPECT_EQ(inline_message->kind(), 9);

  const auto back = AttachmentPartFromProto(&*inline_message);
  EXPECT_EQ(back->InlineData->Data, attachment.InlineData->Data);
  EXPECT_EQ(back->MediaID, "");
  EXPECT_EQ(back->Kind, attachment.Kind);
  EXPECT_EQ(back->SizeBytes, -5);
  EXPECT_EQ(back->DurationMS, attachment.DurationMS);
  EXPECT_EQ(back->ImageDetail, entities::ImageDetail::kOriginal);
  EXPECT_EQ(back->VoiceResponseStreamID, "v");

  attachment.InlineData.reset();
  EXPECT_EQ(AttachmentPartToProto(&attachment)->media_id(), "m");
  attachment.MediaID.clear();
  EXPECT_EQ(AttachmentPartToProto(&attachment)->source_case(),
            common::v1::AttachmentPart::SOURCE_NOT_SET);
}

TEST(ContentConversion, ContentKindsKeepFirstPlaces) {
  const std::vector<ContentKind> kinds = {ContentKind::kImage, ContentKind::kUnspecified,
                                          ContentKind::kImage, ContentKind::kText};
  EXPECT_EQ(ContentKindsToProto(kinds),
            (std::vector<common::v1::ContentKind>{common::v1::CONTENT_KIND_IMAGE,
                                                  common::v1::CONTENT_KIND_TEXT}));
  google::protobuf::RepeatedField<int> schema;
  for (const int kind : {2, 0, 2, 1}) schema.Add(kind);
  EXPECT_EQ(ContentKindsFromProto(schema),
            (std::vector<ContentKind>{ContentKind::kImage, ContentKind::kText}));
  EXPECT_TRUE(ContentKindsToProto({ContentKind::kUnspecified}).empty());
}

TEST(ContentConversion, PeersNeedAHistoryIdOnlyWhenRead) {
  entities::SessionPeer peer;
  peer.Name = "Review";
  peer.Kind = entities::SessionPeerKind::kCoding;
  peer.Engine = 5;
  peer.RepoPath = "/r";
  const auto message = SessionPeerToProto(&peer);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(message->name(), "Review");
  EXPECT_EQ(message->engine(), common::v1::CODING_ENGINE_PRIME_VIRIR);
  EXPECT_EQ(SessionPeerFromProto(&*message), nullptr);

  peer.HistoryID = "h";
  const auto written = SessionPeerToProto(&peer);
  const auto back = SessionPeerFromProto(&*written);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(*back, peer);
  EXPECT_EQ(SessionPeerFromProto(nullptr), nullptr);
}

TEST(ContentConversion, RenderSourceLanguageKeepsPresence) {
  entities::RenderSource source;
  source.Kind = "code";
  source.Text = "x := 1";
  source.Language = "";
  source.SyntaxArtifact = std::make_shared<entities::SyntaxArtifact>();
  source.SyntaxArtifact->Spans = {{0, 1, "variable"}, {2, 2, "operator"}};
  const auto message = RenderSourceToProto(&source);
  EXPECT_TRUE(message->has_language());
  const auto back = RenderSourceFromProto(&*message);
  ASSERT_TRUE(back->Language.has_value());
  EXPECT_EQ(*back->Language, "");
  EXPECT_EQ(*back->SyntaxArtifact, *source.SyntaxArtifact);

  source.Language.reset();
  source.SyntaxArtifact.reset();
  const auto plain = RenderSourceToProto(&source);
  EXPECT_FALSE(plain->has_language());
  EXPECT_FALSE(plain->has_syntax_artifact());
  EXPECT_FALSE(RenderSourceFromProto(&*plain)->Language.has_value());
}

}  // namespace
}  // namespace serializers
