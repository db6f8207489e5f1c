#include "schemas/rules/inbox/offers.h"

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "base/go_format.h"
#include "schemas/rules/templates/model_slots.h"

namespace rules::inbox {

using common::v1::CodingEngine;
using common::v1::CodingSessionConfiguration;

::inbox::v1::InboxWorkflowOfferMode OfferModeFor(bool replaces_a_workflow) {
  return replaces_a_workflow ? ::inbox::v1::INBOX_WORKFLOW_OFFER_MODE_REPLACE
                             : ::inbox::v1::INBOX_WORKFLOW_OFFER_MODE_ADD;
}

base::Result<void> ValidateWorkflowOfferInput(const ::inbox::v1::InboxWorkflowOfferInput& offer) {
  switch (offer.mode()) {
    case ::inbox::v1::INBOX_WORKFLOW_OFFER_MODE_ADD:
      if (!offer.target_workflow_id().empty()) {
        return base::Fail("an offer that adds a workflow names no workflow to replace");
      }
      break;
    case ::inbox::v1::INBOX_WORKFLOW_OFFER_MODE_REPLACE:
      if (offer.target_workflow_id().empty()) {
        return base::Fail("an offer that replaces a workflow needs the recipient's workflow");
      }
      break;
    default:
      return base::Fail("a workflow offer needs a mode: add or replace");
  }
  if (offer.source_workflow_id().empty() && !offer.has_workflow()) {
    return base::Fail("a workflow offer needs a workflow: a source workflow id or a record");
  }
  for (int i = 0; i < offer.model_recommendations_size(); ++i) {
    if (!templates::IsValidSlot(offer.model_recommendations(i).slot())) {
      return base::Fail(fmt::format("model recommendation {} names no model slot", i + 1));
    }
  }
  for (int i = 0; i < offer.voice_recommendations_size(); ++i) {
    if (offer.voice_recommendations(i).output_item_id().empty()) {
      return base::Fail(fmt::format("voice recommendation {} names no output item", i + 1));
    }
  }
  return {};
}

bool OfferRequiresAppUpdate(const ::inbox::v1::InboxWorkflowOffer& offer, std::uint32_t reads) {
  return offer.workflow_format_version() > reads;
}

std::vector<::templates::v1::ModelSlot> PreviewAcceptedWorkflow(
    const ::inbox::v1::InboxWorkflowOfferSnapshot& snapshot,
    const ::inbox::v1::AcceptInboxWorkflowOfferRequest& request,
    ::workflows::v1::Workflow* workflow) {
  *workflow = snapshot.workflow();
  if (!request.title().empty()) {
    workflow->set_title(request.title());
  } else if (!snapshot.offer().title().empty()) {
    workflow->set_title(snapshot.offer().title());
  }
  return templates::ApplyRecommendations(workflow, snapshot.model_recommendations(),
                                         snapshot.voice_recommendations(),
                                         templates::MeansOf(request));
}

namespace {

base::Result<void> CheckFinite(const char* name, double value) {
  if (!std::isfinite(value)) return base::Fail(fmt::format("the {} is not a number", name));
  return {};
}

base::Result<void> ValidateBlur(const char* name, const ::inbox::v1::InboxThemeBlurPreset& blur) {
  if (blur.has_radius()) {
    if (auto ok = CheckFinite(name, blur.radius()); !ok) return ok;
  }
  if (blur.has_opacity()) {
    if (auto ok = CheckFinite(name, blur.opacity()); !ok) return ok;
  }
  return {};
}

}  // namespace

base::Result<void> ValidateThemeOfferInput(const ::inbox::v1::InboxThemeOfferInput& offer) {
  if (offer.source_theme_id().empty()) return base::Fail("a theme offer needs the sender's theme");
  if (!offer.has_visual_preset()) return {};
  const auto& preset = offer.visual_preset();
  for (int i = 0; i < preset.domains_size(); ++i) {
    const std::string& domain = preset.domains(i);
    if (domain != "app" && domain != "code") {
      return base::Fail(
          fmt::format("the theme domain {} is not \"app\" or \"code\"", base::Quote(domain)));
    }
    for (int j = 0; j < i; ++j) {
      if (preset.domains(j) == domain) {
        return base::Fail(fmt::format("the theme domain {} is named twice", base::Quote(domain)));
      }
    }
  }
  const std::string& appearance = preset.appearance();
  if (!appearance.empty() && appearance != "system" && appearance != "light" &&
      appearance != "dark") {
    return base::Fail(fmt::format("the appearance {} is not \"system\", \"light\" or \"dark\"",
                                  base::Quote(appearance)));
  }
  if (auto ok = ValidateBlur("workflow blur", preset.workflow_blur()); !ok) return ok;
  if (auto ok = ValidateBlur("code blur", preset.code_blur()); !ok) return ok;
  if (preset.has_session_artwork_opacity()) {
    if (auto ok = CheckFinite("session artwork opacity", preset.session_artwork_opacity()); !ok) {
      return ok;
    }
  }
  return {};
}

const CodingSessionConfiguration* SettingsFor(const ::inbox::v1::InboxCodeLaunchOffer& offer,
                                              CodingEngine engine) {
  switch (engine) {
    case common::v1::CODING_ENGINE_PI:
      return offer.has_pi() ? &offer.pi() : nullptr;
    case common::v1::CODING_ENGINE_CLAUDE_CODE:
      return offer.has_claude_code() ? &offer.claude_code() : nullptr;
    case common::v1::CODING_ENGINE_CODEX:
      return offer.has_codex() ? &offer.codex() : nullptr;
    case common::v1::CODING_ENGINE_ANTIGRAVITY:
      return offer.has_antigravity() ? &offer.antigravity() : nullptr;
    case common::v1::CODING_ENGINE_PRIME_VIRIR:
      return offer.has_prime_virir() ? &offer.prime_virir() : nullptr;
    default:
      return nullptr;
  }
}

::users::v1::CodeLaunchConfig ApplyCodeLaunchOffer(const ::users::v1::CodeLaunchConfig& config,
                                                   const ::inbox::v1::InboxCodeLaunchOffer& offer) {
  ::users::v1::CodeLaunchConfig applied = config;
  if (offer.engine() != common::v1::CODING_ENGINE_UNSPECIFIED) applied.set_engine(offer.engine());
  if (offer.has_claude_code()) *applied.mutable_claude_code() = offer.claude_code();
  if (offer.has_pi()) *applied.mutable_pi() = offer.pi();
  if (offer.has_codex()) *applied.mutable_codex() = offer.codex();
  if (offer.has_antigravity()) *applied.mutable_antigravity() = offer.antigravity();
  if (offer.has_prime_virir()) *applied.mutable_prime_virir() = offer.prime_virir();
  return applied;
}

base::Result<::inbox::v1::InboxCodeLaunchOfferInput> BuildCodeLaunchOfferInput(
    CodingEngine engine, const CodingSessionConfiguration& settings, bool keep_active_engine) {
  ::inbox::v1::InboxCodeLaunchOfferInput input;
  switch (engine) {
    case common::v1::CODING_ENGINE_PI:
      *input.mutable_pi() = settings;
      break;
    case common::v1::CODING_ENGINE_CLAUDE_CODE:
      *input.mutable_claude_code() = settings;
      break;
    case common::v1::CODING_ENGINE_CODEX:
      *input.mutable_codex() = settings;
      break;
    case common::v1::CODING_ENGINE_ANTIGRAVITY:
      *input.mutable_antigravity() = settings;
      break;
    case common::v1::CODING_ENGINE_PRIME_VIRIR:
      *input.mutable_prime_virir() = settings;
      break;
    default:
      return base::Fail("a coding set-up offer needs an engine for its settings");
  }
  if (!keep_active_engine) input.set_engine(engine);
  return input;
}

}  // namespace rules::inbox
