#include "schemas/rules/templates/recommendations.h"

#include <algorithm>

#include "schemas/rules/templates/model_slots.h"
#include "schemas/rules/templates/readiness.h"
#include "schemas/rules/workflows/lookup.h"
#include "schemas/rules/workflows/model_choice.h"

namespace rules::templates {

using ::templates::v1::ModelSlotRecommendation;
using ::templates::v1::VoiceResponseRecommendation;

namespace {

const google::protobuf::Message* RecordOf(const ::templates::v1::RecommendedModel& model) {
  return workflows::ChosenModel(model, "model_metadata");
}

bool ModelCovered(const ModelSlotRecommendation& recommendation, std::uint32_t index,
                  const CallerMeans& means) {
  if (index >= static_cast<std::uint32_t>(recommendation.models_size())) return false;
  const google::protobuf::Message* record =
      RecordOf(recommendation.models(static_cast<int>(index)));
  return record != nullptr && Covered(*record, means.connections);
}

}  // namespace

std::vector<SlotResolution> ResolveModelSlots(
    const google::protobuf::RepeatedPtrField<ModelSlotRecommendation>& recommendations,
    const CallerMeans& means) {
  std::vector<SlotResolution> resolutions;
  for (const ModelSlotRecommendation& recommendation : recommendations) {
    if (recommendation.models().empty() || !IsValidSlot(recommendation.slot())) continue;
    const bool seen = std::any_of(resolutions.begin(), resolutions.end(), [&](const auto& done) {
      return SameSlot(done.slot, recommendation.slot());
    });
    if (seen) continue;
    SlotResolution resolution{recommendation.slot(), std::nullopt};
    const auto choice =
        std::find_if(means.model_choices.begin(), means.model_choices.end(),
                     [&](const auto& c) { return SameSlot(c.slot(), recommendation.slot()); });
    if (choice != means.model_choices.end() &&
        ModelCovered(recommendation, choice->model_index(), means)) {
      resolution.model_index = choice->model_index();
    } else {
      for (int i = 0; i < recommendation.models_size(); ++i) {
        if (ModelCovered(recommendation, static_cast<std::uint32_t>(i), means)) {
          resolution.model_index = static_cast<std::uint32_t>(i);
          break;
        }
      }
    }
    resolutions.push_back(std::move(resolution));
  }
  return resolutions;
}

std::vector<::templates::v1::ModelSlot> UnresolvedSlots(
    const std::vector<SlotResolution>& resolutions) {
  std::vector<::templates::v1::ModelSlot> unresolved;
  for (const SlotResolution& resolution : resolutions) {
    if (!resolution.model_index) unresolved.push_back(resolution.slot);
  }
  return unresolved;
}

std::vector<VoiceResolution> ResolveVoices(
    const google::protobuf::RepeatedPtrField<VoiceResponseRecommendation>& recommendations,
    const CallerMeans& means) {
  std::vector<VoiceResolution> resolutions;
  for (const VoiceResponseRecommendation& recommendation : recommendations) {
    if (recommendation.voices().empty() || recommendation.output_item_id().empty()) continue;
    const bool seen = std::any_of(resolutions.begin(), resolutions.end(), [&](const auto& done) {
      return done.output_item_id == recommendation.output_item_id();
    });
    if (seen) continue;
    const auto available = [&](std::uint32_t index) {
      return index < static_cast<std::uint32_t>(recommendation.voices_size()) &&
             VoiceAvailable(recommendation.voices(static_cast<int>(index)), means.voice_providers);
    };
    VoiceResolution resolution{recommendation.output_item_id(), std::nullopt};
    const auto choice = std::find_if(
        means.voice_choices.begin(), means.voice_choices.end(),
        [&](const auto& c) { return c.output_item_id() == recommendation.output_item_id(); });
    if (choice != means.voice_choices.end() && available(choice->voice_index())) {
      resolution.voice_index = choice->voice_index();
    } else {
      for (int i = 0; i < recommendation.voices_size(); ++i) {
        if (available(static_cast<std::uint32_t>(i))) {
          resolution.voice_index = static_cast<std::uint32_t>(i);
          break;
        }
      }
    }
    resolutions.push_back(std::move(resolution));
  }
  return resolutions;
}

std::vector<::templates::v1::ModelSlot> ApplyRecommendations(
    ::workflows::v1::Workflow* workflow,
    const google::protobuf::RepeatedPtrField<ModelSlotRecommendation>& model_recommendations,
    const google::protobuf::RepeatedPtrField<VoiceResponseRecommendation>& voice_recommendations,
    const CallerMeans& means) {
  const std::vector<SlotResolution> slots = ResolveModelSlots(model_recommendations, means);
  for (const SlotResolution& resolution : slots) {
    if (!resolution.model_index) continue;
    for (const ModelSlotRecommendation& recommendation : model_recommendations) {
      if (!SameSlot(recommendation.slot(), resolution.slot)) continue;
      // A slot that names nothing in the workflow is passed over.
      (void)SetSlotModel(workflow, resolution.slot,
                         recommendation.models(static_cast<int>(*resolution.model_index)));
      break;
    }
  }
  for (const VoiceResolution& resolution : ResolveVoices(voice_recommendations, means)) {
    if (!resolution.voice_index) continue;
    ::workflows::v1::OutputItem* item =
        workflows::FindMutableOutputItem(workflow, resolution.output_item_id);
    if (item == nullptr) continue;
    for (const VoiceResponseRecommendation& recommendation : voice_recommendations) {
      if (recommendation.output_item_id() != resolution.output_item_id) continue;
      const auto& voice = recommendation.voices(static_cast<int>(*resolution.voice_index));
      if (!item->has_voice_response()) {
        *item->mutable_voice_response() = voice;
      } else {
        auto* own = item->mutable_voice_response();
        const bool enabled = own->enabled();
        std::string instruction = own->instruction_document_id();
        *own = voice;
        own->set_enabled(enabled);
        own->set_instruction_document_id(std::move(instruction));
      }
      break;
    }
  }
  for (const std::string& id : means.voice_response_disabled_output_item_ids) {
    ::workflows::v1::OutputItem* item = workflows::FindMutableOutputItem(workflow, id);
    if (item != nullptr && item->has_voice_response()) {
      item->mutable_voice_response()->set_enabled(false);
    }
  }
  return UnresolvedSlots(slots);
}

}  // namespace rules::templates
