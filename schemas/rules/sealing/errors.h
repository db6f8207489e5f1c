#pragma once

#include "base/error.h"

namespace rules::sealing {

// Kinds of sealing and opening errors that callers tell apart.

// The keyring holds no key of the epoch the content names (or no key at all when sealing).
// Readers report it as "unlock this device" rather than as damage.
inline constexpr base::ErrorKind kKeyNotHeld{"missing key epoch"};

// A label or data part of a scope is empty or holds a zero byte: the record's own ids are
// unusable, so it can be neither sealed nor opened.
inline constexpr base::ErrorKind kInvalidScope{"invalid scope part"};

// The sealed content does not open: a nonce of the wrong length, a failed tag check (which is
// also what opening under another scope, epoch key or record gives), an unknown compression, a
// damaged DEFLATE stream, or a plaintext that is not the expected message.
inline constexpr base::ErrorKind kDamagedContent{"damaged sealed content"};

// The compressed payload inflates to more than the cap.
inline constexpr base::ErrorKind kContentTooLarge{"sealed content too large"};

}  // namespace rules::sealing
