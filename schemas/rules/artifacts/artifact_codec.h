#pragma once

#include <string_view>

#include "base/error.h"
#include "common/v1/artifact_types.pb.h"

// Reading artifacts that arrive as bytes: attached by a command, or loaded from the media item
// behind a summary.
namespace rules::artifacts {

inline constexpr base::ErrorKind kArtifactHasNoBody{"artifact has no body"};
inline constexpr base::ErrorKind kArtifactNotOpenable{"artifact not openable"};
inline constexpr base::ErrorKind kSummaryMismatch{"summary mismatch"};

// An artifact attached in the protobuf binary encoding: "decode artifact: %w" when the bytes do
// not decode, "artifact has no body" (kArtifactHasNoBody) when it has none.
base::Result<common::v1::Artifact> DecodeAttachedArtifact(std::string_view bytes);

// The complete artifact behind `summary`, decoded from its media item's bytes. Fails when the
// bytes do not decode ("decode artifact: %w") or the body is not of the summary's kind (a diff
// for a diff summary, a page for a page summary; kSummaryMismatch).
base::Result<common::v1::Artifact> DecodeSummarizedArtifact(const common::v1::Artifact& summary,
                                                            std::string_view bytes);

// Refuses what cannot be opened in a window of its own: "Only diff and html artifacts can be
// opened" (kArtifactNotOpenable).
base::Result<void> CheckOpenable(const common::v1::Artifact& artifact);

}  // namespace rules::artifacts
