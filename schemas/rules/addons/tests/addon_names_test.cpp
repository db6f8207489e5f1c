#include "schemas/rules/addons/addon_names.h"

#include <gtest/gtest.h>

#include <string>

namespace rules::addons {
namespace {

TEST(AddonNames, OneToFortyLowerCaseCharactersFromALetter) {
  const std::string accepted[] = {"a", "linear", "google-docs", "x9", "a" + std::string(39, '-')};
  const std::string refused[] = {"",    "Linear", "9lives", "-a",
                                 "a_b", "a.b",    "a/b",    "../a",
                                 "a b", "é",      "a\n",    "a" + std::string(40, 'b')};
  for (const auto& name : accepted) EXPECT_TRUE(IsAddonName(name)) << name;
  for (const auto& name : refused) EXPECT_FALSE(IsAddonName(name)) << name;
  auto refusal = CheckAddonName("Linear");
  ASSERT_FALSE(refusal);
  EXPECT_EQ(refusal.error().message(), "\"Linear\" is not an add-on name");
  EXPECT_TRUE(refusal.error().Is(kNotAnAddonName));
  EXPECT_TRUE(CheckAddonName("linear"));
}

TEST(AddonNames, CredentialNamesAreEnvironmentNamesThatChangeNothingElse) {
  const std::string accepted[] = {"LINEAR_API_KEY", "token", "_X", "A1", std::string(128, 'K')};
  const std::string refused[] = {"",
                                 "1TOKEN",
                                 "API-KEY",
                                 "API KEY",
                                 "../key",
                                 "a/b",
                                 "KEY=1",
                                 "PATH",
                                 "HOME",
                                 "ACCESS_TOKEN",
                                 "LD_PRELOAD",
                                 "DYLD_INSERT_LIBRARIES",
                                 "DIRERI_ADDON_STATE_DIR",
                                 "IFS",
                                 std::string(129, 'K')};
  for (const auto& name : accepted) EXPECT_TRUE(IsSafeCredentialName(name)) << name;
  for (const auto& name : refused) EXPECT_FALSE(IsSafeCredentialName(name)) << name;
}

}  // namespace
}  // namespace rules::addons
