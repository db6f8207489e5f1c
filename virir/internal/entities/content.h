#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "virir/internal/entities/artifact.h"
#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/json.h"

// What the agent says to models and users besides plain text: multimodal content (text parts
// and attachments such as images, PDFs, audio and video) and display text with its kind.
namespace entities {

// The numbers of common.v1.ContentKind.
enum class ContentKind : std::int32_t {
  kUnspecified = 0,
  kText = 1,
  kImage = 2,
  kVideo = 3,
  kAudio = 4,
  kFile = 5,
};

// The numbers of common.v1.ImageDetail.
enum class ImageDetail : std::int32_t {
  kUnspecified = 0,
  kAuto = 1,
  kLow = 2,
  kHigh = 3,
  kOriginal = 4,
};

struct InlineData {
  Bytes Data;
  std::string MimeType;

  // A deep copy (absent stays absent).
  static Ref<InlineData> Clone(const InlineData* data);

  friend bool operator==(const InlineData&, const InlineData&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("data", s.Data);
    v("mime_type", s.MimeType);
  }
};

struct AttachmentPart {
  std::string URL;
  Ref<entities::InlineData> InlineData;
  std::string MediaID;  // the stored media
  ContentKind Kind = ContentKind::kUnspecified;
  std::string MimeType;
  std::string Filename;
  std::int64_t SizeBytes = 0;
  std::string ThumbnailMediaID;
  std::string ThumbnailMimeType;
  entities::ImageDetail ImageDetail = entities::ImageDetail::kUnspecified;
  std::uint64_t DurationMS = 0;
  std::string VoiceResponseStreamID;  // the spoken-response stream it belongs to

  // A deep copy: the inline bytes are copied (absent stays absent).
  static Ref<AttachmentPart> Clone(const AttachmentPart* attachment);
  // A file whose MIME type (the inline data's when it has one, else the attachment's) is
  // "application/pdf", compared without regard to case after trimming white space. Absent:
  // false.
  bool IsPDF() const;
  static bool IsPDF(const AttachmentPart* attachment);

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("url", s.URL, json::kOmitEmpty);
    v("inline_data", s.InlineData, json::kOmitEmpty);
    v("media_id", s.MediaID, json::kOmitEmpty);
    v("kind", s.Kind);
    v("mime_type", s.MimeType, json::kOmitEmpty);
    v("filename", s.Filename, json::kOmitEmpty);
    v("size_bytes", s.SizeBytes, json::kOmitEmpty);
    v("thumbnail_media_id", s.ThumbnailMediaID, json::kOmitEmpty);
    v("thumbnail_mime_type", s.ThumbnailMimeType, json::kOmitEmpty);
    v("image_detail", s.ImageDetail, json::kOmitEmpty);
    v("duration_ms", s.DurationMS, json::kOmitEmpty);
    v("voice_response_stream_id", s.VoiceResponseStreamID, json::kOmitEmpty);
  }
};

// A text or an attachment.
struct ContentPart {
  std::string Text;
  Ref<AttachmentPart> Attachment;

  static Ref<ContentPart> Clone(const ContentPart* part);

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("text", s.Text, json::kOmitEmpty);
    v("attachment", s.Attachment, json::kOmitEmpty);
  }
};

// Parts in order; absent parts are skipped by every operation. Each operation also takes an
// absent content (static forms) and then gives an empty result or false.
struct MultimodalContent {
  std::vector<Ref<ContentPart>> Parts;

  // A deep copy; absent parts keep their place.
  static Ref<MultimodalContent> Clone(const MultimodalContent* content);

  // The attachments of all parts, in order.
  std::vector<Ref<AttachmentPart>> Attachments() const;
  static std::vector<Ref<AttachmentPart>> Attachments(const MultimodalContent* content);
  // Those of `kind`.
  std::vector<Ref<AttachmentPart>> AttachmentsOfKind(ContentKind kind) const;
  static std::vector<Ref<AttachmentPart>> AttachmentsOfKind(const MultimodalContent* content,
                                                            ContentKind kind);
  // Those of kind image.
  std::vector<Ref<AttachmentPart>> ImageParts() const;
  static std::vector<Ref<AttachmentPart>> ImageParts(const MultimodalContent* content);
  bool HasImages() const;
  static bool HasImages(const MultimodalContent* content);
  // The PDF attachments.
  std::vector<Ref<AttachmentPart>> PDFParts() const;
  static std::vector<Ref<AttachmentPart>> PDFParts(const MultimodalContent* content);
  // The attachments a model is sent: images and PDFs, in their order.
  std::vector<Ref<AttachmentPart>> ModelParts() const;
  static std::vector<Ref<AttachmentPart>> ModelParts(const MultimodalContent* content);
  // The non-empty texts of all parts joined with a newline.
  std::string TextContent() const;
  static std::string TextContent(const MultimodalContent* content);

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("parts", s.Parts);
  }
};

// Display text: `Kind` is "markdown", "plainText", "terminalANSI", "code" or "diff".
struct RenderSource {
  std::string Kind;
  std::string Text;
  std::optional<std::string> Language;  // the language of code
  Ref<entities::SyntaxArtifact> SyntaxArtifact;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("kind", s.Kind);
    v("text", s.Text);
    v("language", s.Language, json::kOmitEmpty);
    v("syntax_artifact", s.SyntaxArtifact, json::kOmitEmpty);
  }
};

inline constexpr std::string_view kRenderKindMarkdown = "markdown";
inline constexpr std::string_view kRenderKindPlainText = "plainText";
inline constexpr std::string_view kRenderKindTerminalANSI = "terminalANSI";
inline constexpr std::string_view kRenderKindCode = "code";
inline constexpr std::string_view kRenderKindDiff = "diff";

// Checks a user's input against the content kinds accepted for this turn (0 and repeats in the
// list are ignored): a non-empty text needs text accepted ("text input is not accepted for this
// turn"), and so does each part with text; an attachment needs a kind ("attachment kind is
// required") that is accepted ("%s attachment is not accepted for this turn", %s being "text",
// "image", "video", "audio", "file" or "unspecified"). The first failure is returned; with no
// accepted kinds only an empty input passes.
base::Result<void> ValidateUserInput(std::string_view text, const MultimodalContent* content,
                                     const std::vector<ContentKind>& accepted_kinds);

// `text` without a surrounding code fence: trimmed; a leading "```" + tag + newline removed, or
// else a leading "```" + tag; a closing "```" removed when more than two characters remain; and
// trimmed again.
std::string RemoveMarkdownFences(std::string_view text, std::string_view tag);

}  // namespace entities
