#include "virir/internal/entities/content.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "base/text.h"

namespace entities {
namespace {

std::string_view KindWord(ContentKind kind) {
  switch (kind) {
    case ContentKind::kText:
      return "text";
    case ContentKind::kImage:
      return "image";
    case ContentKind::kVideo:
      return "video";
    case ContentKind::kAudio:
      return "audio";
    case ContentKind::kFile:
      return "file";
    default:
      return "unspecified";
  }
}

template <typename Keep>
std::vector<Ref<AttachmentPart>> AttachmentsWhere(const MultimodalContent* content, Keep keep) {
  std::vector<Ref<AttachmentPart>> attachments;
  if (content == nullptr) return attachments;
  for (const Ref<ContentPart>& part : content->Parts) {
    if (part && part->Attachment && keep(*part->Attachment)) {
      attachments.push_back(part->Attachment);
    }
  }
  return attachments;
}

}  // namespace

Ref<InlineData> InlineData::Clone(const InlineData* data) {
  if (data == nullptr) return nullptr;
  return std::make_shared<InlineData>(*data);
}

Ref<AttachmentPart> AttachmentPart::Clone(const AttachmentPart* attachment) {
  if (attachment == nullptr) return nullptr;
  auto copy = std::make_shared<AttachmentPart>(*attachment);
  copy->InlineData = InlineData::Clone(attachment->InlineData.get());
  return copy;
}

bool AttachmentPart::IsPDF() const {
  if (Kind != ContentKind::kFile) return false;
  const std::string_view mime_type =
      InlineData && !InlineData->MimeType.empty() ? InlineData->MimeType : MimeType;
  return base::EqualsIgnoringAsciiCase(base::TrimSpace(mime_type), "application/pdf");
}

bool AttachmentPart::IsPDF(const AttachmentPart* attachment) {
  return attachment != nullptr && attachment->IsPDF();
}

Ref<ContentPart> ContentPart::Clone(const ContentPart* part) {
  if (part == nullptr) return nullptr;
  auto copy = std::make_shared<ContentPart>();
  copy->Text = part->Text;
  copy->Attachment = AttachmentPart::Clone(part->Attachment.get());
  return copy;
}

Ref<MultimodalContent> MultimodalContent::Clone(const MultimodalContent* content) {
  if (content == nullptr) return nullptr;
  auto copy = std::make_shared<MultimodalContent>();
  copy->Parts.reserve(content->Parts.size());
  for (const Ref<ContentPart>& part : content->Parts) {
    copy->Parts.push_back(ContentPart::Clone(part.get()));
  }
  return copy;
}

std::vector<Ref<AttachmentPart>> MultimodalContent::Attachments(const MultimodalContent* content) {
  return AttachmentsWhere(content, [](const AttachmentPart&) { return true; });
}

std::vector<Ref<AttachmentPart>> MultimodalContent::AttachmentsOfKind(
    const MultimodalContent* content, ContentKind kind) {
  return AttachmentsWhere(content, [kind](const AttachmentPart& a) { return a.Kind == kind; });
}

std::vector<Ref<AttachmentPart>> MultimodalContent::ImageParts(const MultimodalContent* content) {
  return AttachmentsOfKind(content, ContentKind::kImage);
}

bool MultimodalContent::HasImages(const MultimodalContent* content) {
  return !ImageParts(content).empty();
}

std::vector<Ref<AttachmentPart>> MultimodalContent::PDFParts(const MultimodalContent* content) {
  return AttachmentsWhere(content, [](const AttachmentPart& a) { return a.IsPDF(); });
}

std::vector<Ref<AttachmentPart>> MultimodalContent::ModelParts(const MultimodalContent* content) {
  return AttachmentsWhere(
      content, [](const AttachmentPart& a) { return a.Kind == ContentKind::kImage || a.IsPDF(); });
}

std::string MultimodalContent::TextContent(const MultimodalContent* content) {
  std::string text;
  if (content == nullptr) return text;
  bool first = true;
  for (const Ref<ContentPart>& part : content->Parts) {
    if (!part || part->Text.empty()) continue;
    if (!first) text += '\n';
    text += part->Text;
    first = false;
  }
  return text;
}

std::vector<Ref<AttachmentPart>> MultimodalContent::Attachments() const {
  return Attachments(this);
}
std::vector<Ref<AttachmentPart>> MultimodalContent::AttachmentsOfKind(ContentKind kind) const {
  return AttachmentsOfKind(this, kind);
}
std::vector<Ref<AttachmentPart>> MultimodalContent::ImageParts() const { return ImageParts(this); }
bool MultimodalContent::HasImages() const { return HasImages(this); }
std::vector<Ref<AttachmentPart>> MultimodalContent::PDFParts() const { return PDFParts(this); }
std::vector<Ref<AttachmentPart>> MultimodalContent::ModelParts() const { return ModelParts(this); }
std::string MultimodalContent::TextContent() const { return TextContent(this); }

base::Result<void> ValidateUserInput(std::string_view text, const MultimodalContent* content,
                                     const std::vector<ContentKind>& accepted_kinds) {
  std::set<ContentKind> accepted;
  for (ContentKind kind : accepted_kinds) {
    if (kind != ContentKind::kUnspecified) accepted.insert(kind);
  }
  const bool text_accepted = accepted.contains(ContentKind::kText);
  constexpr std::string_view kTextRefused = "text input is not accepted for this turn";
  if (!text.empty() && !text_accepted) return base::Fail(std::string(kTextRefused));
  if (content == nullptr) return {};
  for (const Ref<ContentPart>& part : content->Parts) {
    if (!part) continue;
    if (!part->Text.empty() && !text_accepted) return base::Fail(std::string(kTextRefused));
    if (!part->Attachment) continue;
    const ContentKind kind = part->Attachment->Kind;
    if (kind == ContentKind::kUnspecified) return base::Fail("attachment kind is required");
    if (!accepted.contains(kind)) {
      return base::Fail(fmt::format("{} attachment is not accepted for this turn", KindWord(kind)));
    }
  }
  return {};
}

std::string RemoveMarkdownFences(std::string_view text, std::string_view tag) {
  constexpr std::string_view kFence = "```";
  text = base::TrimSpace(text);
  const std::string opening = std::string(kFence) + std::string(tag);
  if (text.starts_with(opening + "\n")) {
    text.remove_prefix(opening.size() + 1);
  } else if (text.starts_with(opening)) {
    text.remove_prefix(opening.size());
  }
  if (text.size() > 2 && text.ends_with(kFence)) text.remove_suffix(kFence.size());
  return std::string(base::TrimSpace(text));
}

}  // namespace entities
