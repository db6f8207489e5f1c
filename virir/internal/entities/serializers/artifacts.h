#pragma once

#include <optional>
#include <vector>

#include <google/protobuf/repeated_ptr_field.h>
#include <google/protobuf/timestamp.pb.h>

#include "common/v1/artifact_types.pb.h"
#include "virir/internal/entities/artifact.h"

// Conversion of artifacts between the agent's records and common.v1.Artifact, every body kind
// down to chart points, usage windows and diff lines. Nothing fails or is validated:
// enumerations pass as their numbers, optional numbers and times keep their presence, and the
// only things dropped are null list elements, image items without a media id, and bodies
// beaten by a later one.
namespace serializers {

using entities::Ref;

// Same order, null elements left out. A record with several bodies sends the last present in
// the order diff, usage card, chart, session message, HTML, image.
std::vector<common::v1::Artifact> ArtifactsToProto(
    const std::vector<Ref<entities::Artifact>>& artifacts);
std::vector<Ref<entities::Artifact>> ArtifactsFromProto(
    const google::protobuf::RepeatedPtrField<common::v1::Artifact>& artifacts);

std::optional<common::v1::DiffArtifact> DiffArtifactToProto(const entities::DiffArtifact* diff);
Ref<entities::DiffArtifact> DiffArtifactFromProto(const common::v1::DiffArtifact* diff);
std::vector<common::v1::DiffLine> DiffLinesToProto(
    const std::vector<Ref<entities::DiffLine>>& lines);
std::vector<Ref<entities::DiffLine>> DiffLinesFromProto(
    const google::protobuf::RepeatedPtrField<common::v1::DiffLine>& lines);

// The checked time is always written, the zero time as -62135596800 seconds; an absent one
// reads as the zero time.
std::optional<common::v1::SubscriptionUsageArtifact> SubscriptionUsageToProto(
    const entities::SubscriptionUsageArtifact* usage);
Ref<entities::SubscriptionUsageArtifact> SubscriptionUsageFromProto(
    const common::v1::SubscriptionUsageArtifact* usage);

// Both axes are always written; an absent axis reads as an empty one.
std::optional<common::v1::ChartArtifact> ChartArtifactToProto(const entities::ChartArtifact* chart);
Ref<entities::ChartArtifact> ChartArtifactFromProto(const common::v1::ChartArtifact* chart);

// Items without a media id are left out.
std::optional<common::v1::ImageArtifact> ImageArtifactToProto(const entities::ImageArtifact* image);
Ref<entities::ImageArtifact> ImageArtifactFromProto(const common::v1::ImageArtifact* image);

}  // namespace serializers
