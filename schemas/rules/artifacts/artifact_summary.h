#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "common/v1/artifact_types.pb.h"
#include "media/v1/media_types.pb.h"

// Large artifacts travel as a summary: the complete artifact is stored as a media item and the
// summary names it by `media_id`. Uploading is the caller's; these rules say what goes up, when,
// and what the summary keeps.
namespace rules::artifacts {

// The media item that holds a complete artifact.
inline constexpr std::string_view kArtifactMediaFilename = "artifact.pb";
inline constexpr std::string_view kArtifactMediaType = "application/x-protobuf";
inline constexpr media::v1::MediaPurpose kArtifactMediaPurpose =
    media::v1::MEDIA_PURPOSE_TOOL_ARTIFACT;

// Page data up to this size travels whole; one byte more makes a summary.
inline constexpr size_t kMaxWholePageDataBytes = 128 * 1024;

// Where an artifact comes from, as far as summaries are concerned.
enum class ArtifactSource {
  kOpenArtifact,       // a page opened with `open-artifact`
  kWorkflowAddonCard,  // a card of a workflow's add-ons
  kCodingThreadCard,   // a card written by a coding thread's command
  kOther,              // every other writer
};

// True when the artifact is sent as a summary: always for a diff; for a page opened with
// `open-artifact` or a workflow add-on's card when its data exceeds kMaxWholePageDataBytes;
// never otherwise.
bool SentAsSummary(const common::v1::Artifact& artifact, ArtifactSource source);

// A diff's summary form: everything but the files' hunks.
common::v1::DiffArtifact DiffSummary(const common::v1::DiffArtifact& diff);

// The summary of `full` once it is stored under `media_id`: the same title and replace key, the
// media id, and the diff without hunks or the page without data; any other body is left out.
common::v1::Artifact ArtifactSummary(const common::v1::Artifact& full, std::string_view media_id);

// The bytes of the media item: the complete artifact in the protobuf binary form ("artifact
// encoding failed: %w" when it cannot be encoded).
base::Result<std::string> EncodeArtifactForMedia(const common::v1::Artifact& full);

// The error of a command whose upload failed: "artifact upload failed: %w". (A workflow agent's
// task sends the complete artifact instead.)
base::Error ArtifactUploadFailed(const base::Error& cause);

}  // namespace rules::artifacts
