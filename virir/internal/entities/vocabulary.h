#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "base/error.h"

// The words by which output-item purposes, set-up requirements and workstation uses are named.
namespace entities {

// What an output item is for (the numbers of workflows.v1.OutputItemPurpose; 2 is not used).
enum class OutputItemPurpose : std::int32_t {
  kUnspecified = 0,
  kDirectResponse = 1,          // a reply produced for the user in this step
  kNextStep = 3,                // the transition to the next step; the item's value names that step
  kSelectedInputTransform = 4,  // the transform of the user's input once this outcome is chosen
  kSetup = 5,                   // a workstation set-up item
};

// "direct_response", "next_step", "selected_input_transform", "setup"; "unspecified" for any
// other value.
std::string_view String(OutputItemPurpose purpose);

// The purpose a name gives, after trimming white space and lower-casing. Any other text fails
// with "invalid output item purpose %q" showing the argument as given.
base::Result<OutputItemPurpose> ParseOutputItemPurpose(std::string_view text);

// A requirement of a workstation set-up (the numbers of workflows.v1.SetupRequirement).
enum class SetupRequirement : std::int32_t {
  kUnspecified = 0,
  kCommandLineTools = 1,
  kHomebrew = 2,
  kVideoTools = 3,
  kGitHubCLI = 4,
  kGitHubSignIn = 5,
  kRepoPaths = 6,
  kWorkstationUse = 7,
  kDocumentTools = 8,
  kOfficeConverter = 9,
  kGoogleCloudCLI = 10,
  kGoogleCloudSignIn = 11,
  kGoogleOAuthClient = 12,
  kGoogleWorkspaceCLI = 13,
  kGoogleSignIn = 14,
  kStripeCLI = 15,
  kStripeSignIn = 16,
  kAccessibilityAccess = 17,
  kScreenRecordingAccess = 18,
  kSlackSignIn = 19,
  kAWSVaultProfile = 21,
  kWorkflowRepo = 22,
  kWorkflowAddons = 23,
};

// The name of a known requirement ("command_line_tools" ... "workflow_addons"), "unspecified"
// for any other value (20 included).
std::string_view String(SetupRequirement requirement);
// The title the user sees ("Command Line Tools"); empty for an unknown value.
std::string_view Title(SetupRequirement requirement);
// The requirement a name gives, after trimming and lower-casing; fails with
// "invalid setup requirement %q" showing the trimmed, lower-cased text.
base::Result<SetupRequirement> ParseSetupRequirement(std::string_view text);
// The 22 known requirements, in ascending order.
std::vector<SetupRequirement> SetupRequirements();

// How the user uses a workstation (the numbers of pubsub.v1.WorkstationUse).
enum class WorkstationUse : std::int32_t {
  kUnspecified = 0,
  kBuildingSoftware = 1,
  kOtherWork = 2,
};

// "building_software", "other_work", or "unspecified".
std::string_view String(WorkstationUse use);
// The use a name gives, after trimming and lower-casing; fails with
// "invalid workstation use %q; use building_software or other_work".
base::Result<WorkstationUse> ParseWorkstationUse(std::string_view text);

}  // namespace entities
