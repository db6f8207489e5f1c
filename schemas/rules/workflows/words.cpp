#include "schemas/rules/workflows/words.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/text.h"

namespace rules::workflows {

using ::workflows::v1::OutputItemPurpose;
using ::workflows::v1::SetupRequirement;

namespace {

constexpr std::array<std::pair<OutputItemPurpose, std::string_view>, 4> kPurposeWords{{
    {::workflows::v1::OUTPUT_ITEM_PURPOSE_DIRECT_RESPONSE, "direct_response"},
    {::workflows::v1::OUTPUT_ITEM_PURPOSE_NEXT_STEP, "next_step"},
    {::workflows::v1::OUTPUT_ITEM_PURPOSE_SELECTED_INPUT_TRANSFORM, "selected_input_transform"},
    {::workflows::v1::OUTPUT_ITEM_PURPOSE_SETUP, "setup"},
}};

constexpr std::array<std::pair<SetupRequirement, std::string_view>, 22> kRequirementWords{{
    {::workflows::v1::SETUP_REQUIREMENT_COMMAND_LINE_TOOLS, "command_line_tools"},
    {::workflows::v1::SETUP_REQUIREMENT_HOMEBREW, "homebrew"},
    {::workflows::v1::SETUP_REQUIREMENT_VIDEO_TOOLS, "video_tools"},
    {::workflows::v1::SETUP_REQUIREMENT_GITHUB_CLI, "github_cli"},
    {::workflows::v1::SETUP_REQUIREMENT_GITHUB_SIGN_IN, "github_sign_in"},
    {::workflows::v1::SETUP_REQUIREMENT_REPO_PATHS, "repo_paths"},
    {::workflows::v1::SETUP_REQUIREMENT_WORKSTATION_USE, "workstation_use"},
    {::workflows::v1::SETUP_REQUIREMENT_DOCUMENT_TOOLS, "document_tools"},
    {::workflows::v1::SETUP_REQUIREMENT_OFFICE_CONVERTER, "office_converter"},
    {::workflows::v1::SETUP_REQUIREMENT_GOOGLE_CLOUD_CLI, "google_cloud_cli"},
    {::workflows::v1::SETUP_REQUIREMENT_GOOGLE_CLOUD_SIGN_IN, "google_cloud_sign_in"},
    {::workflows::v1::SETUP_REQUIREMENT_GOOGLE_OAUTH_CLIENT, "google_oauth_client"},
    {::workflows::v1::SETUP_REQUIREMENT_GOOGLE_WORKSPACE_CLI, "google_workspace_cli"},
    {::workflows::v1::SETUP_REQUIREMENT_GOOGLE_SIGN_IN, "google_sign_in"},
    {::workflows::v1::SETUP_REQUIREMENT_STRIPE_CLI, "stripe_cli"},
    {::workflows::v1::SETUP_REQUIREMENT_STRIPE_SIGN_IN, "stripe_sign_in"},
    {::workflows::v1::SETUP_REQUIREMENT_ACCESSIBILITY_ACCESS, "accessibility_access"},
    {::workflows::v1::SETUP_REQUIREMENT_SCREEN_RECORDING_ACCESS, "screen_recording_access"},
    {::workflows::v1::SETUP_REQUIREMENT_SLACK_SIGN_IN, "slack_sign_in"},
    {::workflows::v1::SETUP_REQUIREMENT_AWS_VAULT_PROFILE, "aws_vault_profile"},
    {::workflows::v1::SETUP_REQUIREMENT_WORKFLOW_REPO, "workflow_repo"},
    {::workflows::v1::SETUP_REQUIREMENT_WORKFLOW_ADDONS, "workflow_addons"},
}};

template <typename Enum, std::size_t N>
std::string_view WordOf(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
  for (const auto& [entry, word] : table) {
    if (entry == value) return word;
  }
  return {};
}

template <typename Enum, std::size_t N>
std::optional<Enum> Parse(const std::array<std::pair<Enum, std::string_view>, N>& table,
                          std::string_view text) {
  const std::string word = base::AsciiLower(base::TrimSpace(text));
  for (const auto& [entry, known] : table) {
    if (known == word) return entry;
  }
  return std::nullopt;
}

}  // namespace

std::string_view PurposeWord(OutputItemPurpose purpose) { return WordOf(kPurposeWords, purpose); }

std::optional<OutputItemPurpose> ParsePurpose(std::string_view word) {
  return Parse(kPurposeWords, word);
}

std::string_view RequirementWord(SetupRequirement requirement) {
  return WordOf(kRequirementWords, requirement);
}

std::optional<SetupRequirement> ParseRequirement(std::string_view word) {
  return Parse(kRequirementWords, word);
}

bool RequirementHasCheck(int requirement) {
  for (const auto& [entry, word] : kRequirementWords) {
    if (entry == requirement) return true;
  }
  return false;
}

std::vector<SetupRequirement> MissingRequirements(
    const ::workflows::v1::SetupConfig& config,
    const std::function<bool(SetupRequirement)>& is_met) {
  std::vector<SetupRequirement> missing;
  for (const int number : config.requirements()) {
    if (!RequirementHasCheck(number)) continue;
    const auto requirement = static_cast<SetupRequirement>(number);
    if (std::find(missing.begin(), missing.end(), requirement) != missing.end()) continue;
    if (!is_met(requirement)) missing.push_back(requirement);
  }
  return missing;
}

std::string_view SetupSceneKey(std::string_view scene_key) {
  return scene_key.empty() ? kDefaultSetupSceneKey : scene_key;
}

std::string_view SetupSceneKey(const ::workflows::v1::SetupConfig& config) {
  return SetupSceneKey(config.scene_key());
}

std::string SetupStoppedError(std::string_view error_text) {
  return "Setup stopped: " + std::string(error_text);
}

}  // namespace rules::workflows
