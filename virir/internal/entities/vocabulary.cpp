#include "virir/internal/entities/vocabulary.h"

#include <fmt/format.h>

#include <string>

#include "base/go_format.h"
#include "base/text.h"
#include "schemas/rules/live/setup_status.h"
#include "schemas/rules/workflows/words.h"

namespace entities {
namespace {

constexpr std::string_view kUnspecified = "unspecified";

std::string Normalized(std::string_view text) { return base::AsciiLower(base::TrimSpace(text)); }

}  // namespace

std::string_view String(OutputItemPurpose purpose) {
  const std::string_view word = rules::workflows::PurposeWord(
      static_cast<::workflows::v1::OutputItemPurpose>(static_cast<std::int32_t>(purpose)));
  return word.empty() ? kUnspecified : word;
}

base::Result<OutputItemPurpose> ParseOutputItemPurpose(std::string_view text) {
  const auto purpose = rules::workflows::ParsePurpose(text);
  if (!purpose) return base::Fail(fmt::format("invalid output item purpose {}", base::Quote(text)));
  return static_cast<OutputItemPurpose>(*purpose);
}

std::string_view String(SetupRequirement requirement) {
  const std::string_view word = rules::workflows::RequirementWord(
      static_cast<::workflows::v1::SetupRequirement>(static_cast<std::int32_t>(requirement)));
  return word.empty() ? kUnspecified : word;
}

std::string_view Title(SetupRequirement requirement) {
  // The title of a value without a name (the retired 20) stays empty like any unknown value.
  if (String(requirement) == kUnspecified) return {};
  return rules::live::SetupRequirementTitle(
      static_cast<::workflows::v1::SetupRequirement>(static_cast<std::int32_t>(requirement)));
}

base::Result<SetupRequirement> ParseSetupRequirement(std::string_view text) {
  const std::string name = Normalized(text);
  const auto requirement = rules::workflows::ParseRequirement(name);
  if (!requirement) {
    return base::Fail(fmt::format("invalid setup requirement {}", base::Quote(name)));
  }
  return static_cast<SetupRequirement>(*requirement);
}

std::vector<SetupRequirement> SetupRequirements() {
  std::vector<SetupRequirement> known;
  for (std::int32_t value = 1; value <= ::workflows::v1::SetupRequirement_MAX; ++value) {
    const auto requirement = static_cast<SetupRequirement>(value);
    if (String(requirement) != kUnspecified) known.push_back(requirement);
  }
  return known;
}

std::string_view String(WorkstationUse use) {
  switch (use) {
    case WorkstationUse::kBuildingSoftware:
      return "building_software";
    case WorkstationUse::kOtherWork:
      return "other_work";
    default:
      return kUnspecified;
  }
}

base::Result<WorkstationUse> ParseWorkstationUse(std::string_view text) {
  const std::string name = Normalized(text);
  if (name == String(WorkstationUse::kBuildingSoftware)) return WorkstationUse::kBuildingSoftware;
  if (name == String(WorkstationUse::kOtherWork)) return WorkstationUse::kOtherWork;
  return base::Fail(fmt::format("invalid workstation use {}; use building_software or other_work",
                                base::Quote(name)));
}

}  // namespace entities
