#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "workflows/v1/workflows_types.pb.h"

namespace rules::workflows {

// The words by which the agent's workflow tasks name output-item purposes and set-up
// requirements in text.

// "direct_response", "next_step", "selected_input_transform" or "setup"; empty for a purpose
// without a word (unspecified or unknown numbers).
std::string_view PurposeWord(::workflows::v1::OutputItemPurpose purpose);

// The purpose a word names, ignoring letter case and surrounding blanks; nullopt for any other
// text.
std::optional<::workflows::v1::OutputItemPurpose> ParsePurpose(std::string_view word);

// The requirement's name without its prefix, in lower case ("command_line_tools" up to
// "workflow_addons"); empty for unspecified, `SETUP_REQUIREMENT_MIXPANEL_SIGN_IN` and unknown
// numbers.
std::string_view RequirementWord(::workflows::v1::SetupRequirement requirement);

// The requirement a word names, ignoring letter case and surrounding blanks.
std::optional<::workflows::v1::SetupRequirement> ParseRequirement(std::string_view word);

// True when the workstation runs a check for the requirement. One without a check
// (unspecified, the deprecated Mixpanel sign-in, numbers this program does not know) counts as
// met.
bool RequirementHasCheck(int requirement);

// The requirements of a set-up item that are missing: those with a check that `is_met` says are
// not met, in stored order, each once.
std::vector<::workflows::v1::SetupRequirement> MissingRequirements(
    const ::workflows::v1::SetupConfig& config,
    const std::function<bool(::workflows::v1::SetupRequirement)>& is_met);

inline constexpr std::string_view kDefaultSetupSceneKey = "workstation-setup";

// The scene the apps play while a set-up runs (and the key of its set-up card): the set-up's own
// `scene_key`, or "workstation-setup" when that is empty.
std::string_view SetupSceneKey(std::string_view scene_key);
std::string_view SetupSceneKey(const ::workflows::v1::SetupConfig& config);

// The session error of a failed set-up: "Setup stopped: <error>".
std::string SetupStoppedError(std::string_view error_text);

}  // namespace rules::workflows
