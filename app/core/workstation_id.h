#pragma once

#include <optional>
#include <string>

#include "app/core/gud_service.h"
#include "app/core/keychain_item.h"
#include "base/error.h"
#include "schemas/rules/ids/random.h"

namespace core {

// This computer's workstation id within the signed-in (cached last) user's account: a ULID text
// kept per user under "workstationID" as a JSON string, never replaced once stored.

// The stored id trimmed of white space; none without a user, when nothing is stored, when it is
// not a string or when only white space remains.
std::optional<std::string> loadWorkstationID(KeychainItem& keychain, const GUDService& gud);

// The stored id, or a new ULID made at `clock`'s time and stored. Fails with
// KeychainItem::kUndefinedService without a user (or with a blank id), and with the store's
// error when the new id cannot be stored: an id that was not kept is never handed out.
base::Result<std::string> ensureWorkstationID(
    KeychainItem& keychain, const GUDService& gud, const rules::ids::Clock& clock,
    const rules::ids::RandomSource& random = rules::ids::SystemRandom());

}  // namespace core
