#pragma once

#include <string>

#include "common/v1/sealing_types.pb.h"

namespace rules::users::testing {

// A keyring sealed under a wrapping key, as an envelope or a transfer carries it.
inline common::v1::SealedContent SealedKeyring() {
  common::v1::SealedContent sealed;
  sealed.set_nonce(std::string(12, 'n'));
  sealed.set_ciphertext(std::string(80, 'c'));
  return sealed;
}

}  // namespace rules::users::testing
