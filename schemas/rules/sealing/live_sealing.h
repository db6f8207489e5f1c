#pragma once

#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/sealing/keyring.h"
#include "schemas/rules/sealing/sealed_content.h"

namespace rules::sealing {

// Sealing and opening the intents of live-channel messages.

// True for the intents that travel in clear even when their sender seals: the roll call, the
// terminate-session intent, the two change signals, and a roll-call answer that carries neither
// history items nor a workflow session summary.
bool AlwaysTravelsInClear(const pubsub::v1::ChannelMessage& message);

// True when the event carries a message whose intent is sealed.
bool HasSealedMessage(const pubsub::v1::ChannelEvent& event);

// The event as a sealing sender publishes it: a `ChannelMessage` holding only the intent is
// sealed in the live-intent scope (the sender id from `from`, the event's id) and published with
// the same `from`, `sealed` set and no intent, in an event with the same id and time. Join and
// leave events, messages that are already sealed and intents that always travel in clear are
// returned unchanged. An empty sender or event id fails with "invalid scope part %q".
base::Result<pubsub::v1::ChannelEvent> SealChannelEvent(const pubsub::v1::ChannelEvent& event,
                                                        const Keyring& keyring,
                                                        const NonceSource& nonce);

// The event with its intent in clear: the sealed content is opened with the sender id of the
// outer `from` and the outer event id, and the message rebuilt from the outer `from` and the
// inner intent (a `from` inside the sealed content is ignored). Events without a sealed
// message are returned unchanged.
base::Result<pubsub::v1::ChannelEvent> OpenChannelEvent(const pubsub::v1::ChannelEvent& event,
                                                        const Keyring& keyring);

}  // namespace rules::sealing
