#pragma once

#include <string>

#include "pubsub/v1/pubsub_types.pb.h"

namespace rules::histories {

// The fingerprint by which a save tells a changed history item from the one it last saved: a
// SHA-256 over the item's id, event time, type and details (the item's plaintext; its sealed
// form is left out). Equal items give equal fingerprints in every process.
std::string ItemFingerprint(const ::pubsub::v1::SessionHistoryItem& item);

}  // namespace rules::histories
