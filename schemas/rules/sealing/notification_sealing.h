#pragma once

#include "schemas/rules/sealing/live_sealing_policy.h"

namespace rules::sealing {

// Whether a push notification must hide a session's texts: the server and the push services
// see the push in clear, so a sealed session's push carries fixed texts instead
// (live::SealedPushCopy).

// The push carries the sealed texts when the session is sealed or when that cannot be found
// out.
bool PushCarriesSealedTexts(const SealingState& session);

}  // namespace rules::sealing
