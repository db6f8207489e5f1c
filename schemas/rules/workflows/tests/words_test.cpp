#include "schemas/rules/workflows/words.h"

#include <gtest/gtest.h>

namespace rules::workflows {
namespace {

using ::workflows::v1::SetupConfig;
using ::workflows::v1::SetupRequirement;

TEST(WordsTest, PurposeWordsIgnoreCaseAndBlanks) {
  EXPECT_EQ(ParsePurpose("direct_response"), ::workflows::v1::OUTPUT_ITEM_PURPOSE_DIRECT_RESPONSE);
  EXPECT_EQ(ParsePurpose("  NEXT_STEP\n"), ::workflows::v1::OUTPUT_ITEM_PURPOSE_NEXT_STEP);
  EXPECT_EQ(ParsePurpose("Selected_Input_Transform"),
            ::workflows::v1::OUTPUT_ITEM_PURPOSE_SELECTED_INPUT_TRANSFORM);
  EXPECT_EQ(ParsePurpose("setup"), ::workflows::v1::OUTPUT_ITEM_PURPOSE_SETUP);
  EXPECT_EQ(ParsePurpose("next step"), std::nullopt);
  EXPECT_EQ(ParsePurpose("triggered_child_response"), std::nullopt);
  EXPECT_EQ(ParsePurpose(""), std::nullopt);

  EXPECT_EQ(PurposeWord(::workflows::v1::OUTPUT_ITEM_PURPOSE_SETUP), "setup");
  EXPECT_EQ(PurposeWord(::workflows::v1::OUTPUT_ITEM_PURPOSE_UNSPECIFIED), "");
  EXPECT_EQ(PurposeWord(static_cast<::workflows::v1::OutputItemPurpose>(2)), "");
}

TEST(WordsTest, RequirementWordsCoverEveryValueButTheDeprecatedOne) {
  const auto* descriptor = ::workflows::v1::SetupRequirement_descriptor();
  for (int i = 0; i < descriptor->value_count(); ++i) {
    const auto* value = descriptor->value(i);
    const auto requirement = static_cast<SetupRequirement>(value->number());
    const std::string_view word = RequirementWord(requirement);
    if (value->number() == 0 || value->number() == 20) {
      EXPECT_EQ(word, "") << value->name();
      continue;
    }
    // The word is the value's name without its prefix, in lower case.
    std::string expected = value->name().substr(std::string("SETUP_REQUIREMENT_").size());
    for (char& c : expected) c = static_cast<char>(std::tolower(c));
    EXPECT_EQ(word, expected);
    EXPECT_EQ(ParseRequirement(" " + value->name().substr(18) + " "), requirement);
  }
  EXPECT_EQ(ParseRequirement("mixpanel_sign_in"), std::nullopt);
  EXPECT_EQ(ParseRequirement("unspecified"), std::nullopt);
}

TEST(WordsTest, MissingRequirementsSkipThoseWithoutACheck) {
  SetupConfig config;
  for (int number : {2, 20, 0, 99, 5, 2, 23})
    config.add_requirements(static_cast<SetupRequirement>(number));
  std::vector<SetupRequirement> asked;
  const auto missing = MissingRequirements(config, [&](SetupRequirement requirement) {
    asked.push_back(requirement);
    return requirement == ::workflows::v1::SETUP_REQUIREMENT_GITHUB_SIGN_IN;
  });
  // Mixpanel (20), unspecified and an unknown number count as met without a check; the
  // duplicate is checked once.
  EXPECT_EQ(missing,
            (std::vector<SetupRequirement>{::workflows::v1::SETUP_REQUIREMENT_HOMEBREW,
                                           ::workflows::v1::SETUP_REQUIREMENT_WORKFLOW_ADDONS}));
  EXPECT_EQ(asked.size(), 3u);
}

TEST(WordsTest, SetupSceneAndError) {
  SetupConfig config;
  EXPECT_EQ(SetupSceneKey(config), "workstation-setup");
  config.set_scene_key("repo-setup");
  EXPECT_EQ(SetupSceneKey(config), "repo-setup");
  EXPECT_EQ(SetupStoppedError("brew failed"), "Setup stopped: brew failed");
  EXPECT_EQ(SetupSceneKey(""), "workstation-setup");
  EXPECT_EQ(SetupSceneKey("stripe-setup"), "stripe-setup");
  EXPECT_EQ(SetupStoppedError("exit status 1"), "Setup stopped: exit status 1");
}

}  // namespace
}  // namespace rules::workflows
