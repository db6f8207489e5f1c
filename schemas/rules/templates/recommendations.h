#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "templates/v1/templates_api.pb.h"
#include "templates/v1/templates_types.pb.h"
#include "workflows/v1/workflows_types.pb.h"

namespace rules::templates {

// Resolving a workflow's recommended models and voices against what the caller has, as a
// template download and an inbox offer's acceptance fill the copied workflow.

// What the caller sends: its connections, voice providers, picks and switched-off voices.
struct CallerMeans {
  google::protobuf::RepeatedPtrField<::models::v1::ModelConnection> connections;
  google::protobuf::RepeatedPtrField<::templates::v1::ModelSlotChoice> model_choices;
  google::protobuf::RepeatedField<int> voice_providers;
  google::protobuf::RepeatedPtrField<::templates::v1::VoiceResponseChoice> voice_choices;
  google::protobuf::RepeatedPtrField<std::string> voice_response_disabled_output_item_ids;
};

// The means a request carries in its fields of those names: a template download
// (`DownloadWorkflowTemplateRequest`) or an inbox offer's acceptance
// (`AcceptInboxWorkflowOfferRequest`).
template <typename Request>
CallerMeans MeansOf(const Request& request) {
  CallerMeans means;
  means.connections = request.available_connections();
  means.model_choices = request.model_choices();
  means.voice_providers = request.available_voice_providers();
  means.voice_choices = request.voice_choices();
  means.voice_response_disabled_output_item_ids = request.voice_response_disabled_output_item_ids();
  return means;
}

// The model a slot gets: the index of the chosen recommendation, or nullopt when no
// recommendation is covered (the slot keeps the workflow's own model and is unresolved).
struct SlotResolution {
  ::templates::v1::ModelSlot slot;
  std::optional<std::uint32_t> model_index;
};

// For each slot with recommended models (the first recommendation of a slot counts): the model
// that the slot's choice picks when a connection covers it, else the first covered
// recommendation in order, else none.
std::vector<SlotResolution> ResolveModelSlots(
    const google::protobuf::RepeatedPtrField<::templates::v1::ModelSlotRecommendation>&
        recommendations,
    const CallerMeans& means);

// The slots that no connection covered.
std::vector<::templates::v1::ModelSlot> UnresolvedSlots(
    const std::vector<SlotResolution>& resolutions);

// The voice an output item gets: the index of the chosen recommendation, or nullopt when none
// is available (the item keeps its own voice).
struct VoiceResolution {
  std::string output_item_id;
  std::optional<std::uint32_t> voice_index;
};

// For each output item with recommended voices: the voice that its choice picks when available,
// else the first available one, else none.
std::vector<VoiceResolution> ResolveVoices(
    const google::protobuf::RepeatedPtrField<::templates::v1::VoiceResponseRecommendation>&
        recommendations,
    const CallerMeans& means);

// Fills a copy of the offered workflow as the copy is made: each resolved slot gets its model,
// each resolved output item the chosen voice's synthesizer (keeping whether it is on and its
// instruction document; an item without voice settings takes the recommended config whole),
// and the voice response of every switched-off item is turned off. Recommendations for slots or
// items that the workflow lacks are passed over. Returns the unresolved slots.
std::vector<::templates::v1::ModelSlot> ApplyRecommendations(
    ::workflows::v1::Workflow* workflow,
    const google::protobuf::RepeatedPtrField<::templates::v1::ModelSlotRecommendation>&
        model_recommendations,
    const google::protobuf::RepeatedPtrField<::templates::v1::VoiceResponseRecommendation>&
        voice_recommendations,
    const CallerMeans& means);

}  // namespace rules::templates
