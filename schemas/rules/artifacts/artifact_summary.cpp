#include "schemas/rules/artifacts/artifact_summary.h"

#include <limits>

namespace rules::artifacts {

bool SentAsSummary(const common::v1::Artifact& artifact, ArtifactSource source) {
  if (artifact.has_diff()) return true;
  if (artifact.has_html() &&
      (source == ArtifactSource::kOpenArtifact || source == ArtifactSource::kWorkflowAddonCard)) {
    return artifact.html().data_json().size() > kMaxWholePageDataBytes;
  }
  return false;
}

common::v1::DiffArtifact DiffSummary(const common::v1::DiffArtifact& diff) {
  common::v1::DiffArtifact summary = diff;
  for (auto& file : *summary.mutable_files()) file.clear_hunks();
  return summary;
}

common::v1::Artifact ArtifactSummary(const common::v1::Artifact& full, std::string_view media_id) {
  common::v1::Artifact summary;
  summary.set_title(full.title());
  summary.set_replace_key(full.replace_key());
  summary.set_media_id(std::string(media_id));
  if (full.has_diff()) {
    *summary.mutable_diff() = DiffSummary(full.diff());
  } else if (full.has_html()) {
    *summary.mutable_html() = full.html();
    summary.mutable_html()->clear_data_json();
  }
  return summary;
}

base::Result<std::string> EncodeArtifactForMedia(const common::v1::Artifact& full) {
  const size_t size = full.ByteSizeLong();
  if (size > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return base::Fail("artifact encoding failed: the artifact is larger than 2 GiB");
  }
  std::string bytes;
  if (!full.SerializeToString(&bytes)) {
    return base::Fail("artifact encoding failed: the artifact could not be serialized");
  }
  return bytes;
}

base::Error ArtifactUploadFailed(const base::Error& cause) {
  return cause.Wrap("artifact upload failed");
}

}  // namespace rules::artifacts
