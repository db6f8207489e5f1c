#include "schemas/rules/sealing/notification_sealing.h"

namespace rules::sealing {

bool PushCarriesSealedTexts(const SealingState& session) { return !session.is_clear(); }

}  // namespace rules::sealing
