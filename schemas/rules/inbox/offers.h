#pragma once

#include <cstdint>
#include <vector>

#include "base/error.h"
#include "inbox/v1/inbox_api.pb.h"
#include "inbox/v1/inbox_types.pb.h"
#include "schemas/rules/templates/recommendations.h"
#include "users/v1/users_types.pb.h"

namespace rules::inbox {

// Rules of the actionable items that inbox messages carry: workflow, theme and coding set-up
// offers.

// --- Workflow offers ---

// The mode the command line sends: add, or replace when it is given a workflow to replace.
::inbox::v1::InboxWorkflowOfferMode OfferModeFor(bool replaces_a_workflow);

// Checks an offer before it is sent: a mode; a workflow to offer (the sender's
// `source_workflow_id` or a `workflow` record); for a replacing offer the recipient's
// `target_workflow_id`, which an adding offer leaves empty; and valid recommendation slots.
base::Result<void> ValidateWorkflowOfferInput(const ::inbox::v1::InboxWorkflowOfferInput& offer);

// True when the offered workflow needs a newer format than a caller that reads up to `reads`.
bool OfferRequiresAppUpdate(const ::inbox::v1::InboxWorkflowOffer& offer, std::uint32_t reads);

// The workflow that accepting an offer would add, as a preview: the snapshot's workflow with
// the accepted title and the recommendations resolved against the caller's means. Returns the
// unresolved slots.
std::vector<::templates::v1::ModelSlot> PreviewAcceptedWorkflow(
    const ::inbox::v1::InboxWorkflowOfferSnapshot& snapshot,
    const ::inbox::v1::AcceptInboxWorkflowOfferRequest& request,
    ::workflows::v1::Workflow* workflow);

// --- Theme offers ---

// Checks a theme offer's input: the sender's theme to snapshot, and a visual preset whose
// domains are "app" or "code" (each once), whose appearance is empty, "system", "light" or
// "dark", and whose numbers are finite.
base::Result<void> ValidateThemeOfferInput(const ::inbox::v1::InboxThemeOfferInput& offer);

// --- Coding set-up offers ---

// The offer's recommended settings for an engine, or nullptr when it gives none.
const common::v1::CodingSessionConfiguration* SettingsFor(
    const ::inbox::v1::InboxCodeLaunchOffer& offer, common::v1::CodingEngine engine);

// The recipient's configuration after applying the offer: the offer's engine becomes the active
// one unless it is unspecified (the active one stays), and each engine's settings that the
// offer gives replace that engine's settings; the others stay.
::users::v1::CodeLaunchConfig ApplyCodeLaunchOffer(const ::users::v1::CodeLaunchConfig& config,
                                                   const ::inbox::v1::InboxCodeLaunchOffer& offer);

// The command line's offer input: `settings` in the member of `engine` alone, and `engine` as
// the harness to make active unless the recipient's active one is kept.
base::Result<::inbox::v1::InboxCodeLaunchOfferInput> BuildCodeLaunchOfferInput(
    common::v1::CodingEngine engine, const common::v1::CodingSessionConfiguration& settings,
    bool keep_active_engine);

}  // namespace rules::inbox
