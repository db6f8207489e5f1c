#pragma once

// The account's content keyring as it travels between the programs: the bytes of a serialized
// `users.v1.ContentKeyring`. Whatever holds a keyring checks it with these rules before using
// a key, so a damaged or hostile keyring never seals anything.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <google/protobuf/timestamp.pb.h>
#include "base/error.h"
#include "users/v1/content_encryption.pb.h"

namespace rules::users {

// Every content key is exactly this many bytes long.
inline constexpr std::size_t kContentKeyLength = 32;

// The kind of every error of a keyring that breaks the rules below.
inline constexpr base::ErrorKind kInvalidKeyring{"invalid content keyring"};

// A keyring holds at least one key; every epoch is 1 or more and no two keys share one; every
// key is 32 bytes long. Keys are checked in list order, and the first broken rule gives the
// error: "invalid content key at epoch %d" (epoch 0 or a key of another length), "two content
// keys at epoch %d", or "keyring holds no content key". Texts never carry key bytes.
base::Result<void> ValidateKeyring(const ::users::v1::ContentKeyring& keyring);

// Reads the bytes of a serialized keyring (as handed over by the desktop app, or as opened from
// an envelope or a transfer) and checks it. Bytes that are not a keyring fail with "keyring
// bytes are not a content keyring"; both errors are of kind kInvalidKeyring.
base::Result<::users::v1::ContentKeyring> ParseKeyring(std::string_view bytes);

// The key of the highest epoch, with which new content is sealed; null for an empty keyring.
// For a keyring that passed ValidateKeyring this is never null.
const ::users::v1::ContentKey* CurrentKey(const ::users::v1::ContentKeyring& keyring);

// The first key of `epoch`, or null when the keyring holds none. Epoch 0 is never found.
const ::users::v1::ContentKey* FindKey(const ::users::v1::ContentKeyring& keyring,
                                       std::uint32_t epoch);

// A new account keyring: the single key `key` at epoch 1, made at `created_at`. Fails for a
// key that is not 32 bytes long.
base::Result<::users::v1::ContentKeyring> NewKeyring(std::string_view key,
                                                     const google::protobuf::Timestamp& created_at);

}  // namespace rules::users
