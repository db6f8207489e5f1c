#include "schemas/rules/users/keyring.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace rules::users {
namespace {

using ::users::v1::ContentKeyring;

// A keyring of (epoch, key length) entries; each key is filled with its epoch's low byte.
ContentKeyring Keyring(const std::vector<std::pair<std::uint32_t, std::size_t>>& entries) {
  ContentKeyring keyring;
  for (const auto& [epoch, length] : entries) {
    auto* key = keyring.add_keys();
    key->set_epoch(epoch);
    key->set_key(std::string(length, static_cast<char>(epoch)));
  }
  return keyring;
}

TEST(Keyring, RefusesEveryBrokenRuleWithItsText) {
  struct Case {
    const char* name;
    ContentKeyring keyring;
    const char* error;
  };
  const Case cases[] = {
      {"no keys", Keyring({}), "keyring holds no content key"},
      {"epoch 0", Keyring({{0, 32}}), "invalid content key at epoch 0"},
      {"short key", Keyring({{1, 32}, {2, 31}}), "invalid content key at epoch 2"},
      {"long key", Keyring({{4, 33}}), "invalid content key at epoch 4"},
      {"empty key", Keyring({{1, 0}}), "invalid content key at epoch 1"},
      {"shared epoch", Keyring({{1, 32}, {2, 32}, {1, 32}}), "two content keys at epoch 1"},
      // Keys are checked in list order: the first broken rule names the error.
      {"first broken rule", Keyring({{3, 32}, {3, 32}, {0, 32}}), "two content keys at epoch 3"},
  };
  for (const Case& c : cases) {
    auto valid = ValidateKeyring(c.keyring);
    ASSERT_FALSE(valid) << c.name;
    EXPECT_EQ(valid.error().message(), c.error) << c.name;
    EXPECT_TRUE(valid.error().Is(kInvalidKeyring)) << c.name;
  }
}

TEST(Keyring, CurrentKeyIsTheHighestEpochWhereverItStands) {
  const ContentKeyring keyring = Keyring({{1, 32}, {5, 32}, {3, 32}});
  ASSERT_TRUE(ValidateKeyring(keyring));
  ASSERT_NE(CurrentKey(keyring), nullptr);
  EXPECT_EQ(CurrentKey(keyring)->epoch(), 5u);
  EXPECT_EQ(FindKey(keyring, 3)->key(), std::string(32, '\3'));
  EXPECT_EQ(FindKey(keyring, 2), nullptr);
  EXPECT_EQ(FindKey(Keyring({{0, 32}}), 0), nullptr);
  EXPECT_EQ(CurrentKey(ContentKeyring()), nullptr);
}

TEST(Keyring, ParsesSerializedBytesAndChecksThem) {
  const ContentKeyring keyring = Keyring({{1, 32}, {3, 32}});
  auto parsed = ParseKeyring(keyring.SerializeAsString());
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(CurrentKey(*parsed)->epoch(), 3u);

  // Empty bytes are a keyring without keys.
  auto empty = ParseKeyring("");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message(), "keyring holds no content key");

  auto garbage = ParseKeyring("\x0a\x05\x08");
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().message(), "keyring bytes are not a content keyring");
  EXPECT_TRUE(garbage.error().Is(kInvalidKeyring));

  auto short_key = ParseKeyring(Keyring({{2, 16}}).SerializeAsString());
  ASSERT_FALSE(short_key);
  EXPECT_EQ(short_key.error().message(), "invalid content key at epoch 2");
}

TEST(Keyring, NewKeyringHoldsOneKeyAtEpochOne) {
  google::protobuf::Timestamp made;
  made.set_seconds(1'700'000'000);
  auto keyring = NewKeyring(std::string(32, 'k'), made);
  ASSERT_TRUE(keyring);
  ASSERT_EQ(keyring->keys_size(), 1);
  EXPECT_EQ(keyring->keys(0).epoch(), 1u);
  EXPECT_EQ(keyring->keys(0).created_at().seconds(), 1'700'000'000);
  EXPECT_TRUE(ValidateKeyring(*keyring));

  auto short_key = NewKeyring(std::string(31, 'k'), made);
  ASSERT_FALSE(short_key);
  EXPECT_EQ(short_key.error().message(), "a content key is 32 bytes, got 31");
}

}  // namespace
}  // namespace rules::users
