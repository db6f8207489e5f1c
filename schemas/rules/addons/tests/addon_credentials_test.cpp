#include "schemas/rules/addons/addon_credentials.h"

#include <gtest/gtest.h>

namespace rules::addons {
namespace {

::addons::v1::Addon TwoCredentials() {
  ::addons::v1::Addon addon;
  addon.set_name("linear");
  auto* a = addon.add_credentials();
  a->set_name("A");
  a->set_title("First");
  auto* b = addon.add_credentials();
  b->set_name("B");
  b->set_title("Second");
  return addon;
}

TEST(AddonCredentials, ListsTheDeclaredOnesThisMacLacksInOrder) {
  const auto addon = TwoCredentials();
  EXPECT_TRUE(MissingCredentials(addon, {"A", "B"}).empty());
  const auto missing = MissingCredentials(addon, {"A"});
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].name(), "B");
  EXPECT_EQ(MissingCredentials(addon, {}).size(), 2u);
  EXPECT_TRUE(MissingCredentials(::addons::v1::Addon(), {}).empty());
}

TEST(AddonCredentials, MessageNamesEachMissingCredentialWithItsTitle) {
  const auto addon = TwoCredentials();
  EXPECT_EQ(MissingCredentialsMessage("linear", MissingCredentials(addon, {})),
            "the linear add-on needs credentials this Mac doesn't have yet: A (First), B "
            "(Second). The workflow's setup saves them, by signing the user in when the add-on "
            "does that itself; a credential the user can copy they can also add in Direri, AI "
            "Providers → Other, under that name");
}

}  // namespace
}  // namespace rules::addons
