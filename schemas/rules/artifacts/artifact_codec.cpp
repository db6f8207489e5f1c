#include "schemas/rules/artifacts/artifact_codec.h"

#include <limits>

namespace rules::artifacts {
namespace {

base::Result<common::v1::Artifact> Decode(std::string_view bytes) {
  common::v1::Artifact artifact;
  if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
      !artifact.ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    return base::Fail("decode artifact: the bytes are not a valid protobuf encoding");
  }
  return artifact;
}

}  // namespace

base::Result<common::v1::Artifact> DecodeAttachedArtifact(std::string_view bytes) {
  auto artifact = Decode(bytes);
  if (!artifact) return artifact;
  if (artifact->body_case() == common::v1::Artifact::BODY_NOT_SET) {
    return base::Fail(kArtifactHasNoBody, "artifact has no body");
  }
  return artifact;
}

base::Result<common::v1::Artifact> DecodeSummarizedArtifact(const common::v1::Artifact& summary,
                                                            std::string_view bytes) {
  auto artifact = Decode(bytes);
  if (!artifact) return artifact;
  if (summary.body_case() != common::v1::Artifact::BODY_NOT_SET &&
      artifact->body_case() != summary.body_case()) {
    return base::Fail(kSummaryMismatch, "the stored artifact is not of the summary's kind");
  }
  return artifact;
}

base::Result<void> CheckOpenable(const common::v1::Artifact& artifact) {
  if (artifact.has_diff() || artifact.has_html()) return {};
  return base::Fail(kArtifactNotOpenable, "Only diff and html artifacts can be opened");
}

}  // namespace rules::artifacts
