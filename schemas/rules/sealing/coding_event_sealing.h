#pragma once

#include "base/error.h"
#include "pubsub/v1/coding_thread_types.pb.h"
#include "schemas/rules/sealing/keyring.h"
#include "schemas/rules/sealing/sealed_content.h"

namespace rules::sealing {

// Sealing the coding-thread events of a sealed stored history. A tool's details (`input`,
// `output`, `output_image_media_ids`, `display_source`, `input_source`) are sealed apart from
// the rest of the event, so that a compacted page can leave them out.

// True when the tool has any of the five detail fields set.
bool HasToolDetails(const pubsub::v1::CodingTool& tool);

// True for an event a reader shows as text: a user message, or an assistant message with
// non-blank text or error message, with artifacts, or with an audio attachment (kind audio or
// a MIME type beginning "audio/").
bool IsSealedReadable(const pubsub::v1::CodingThreadEvent& event);

// Seals an event for storage: fields 1 to 8 stay in clear with `sealed_readable` and
// `sealed_refs` (the media ids the event mentions, when any); a tool's details go into
// `sealed_details` (coding-tool-details scope) and the rest of the event into `sealed`
// (coding-event scope), both bound to the event's thread id, event id, sequence and revision.
// An event that is already sealed is returned unchanged.
base::Result<pubsub::v1::CodingThreadEvent> SealCodingThreadEvent(
    const pubsub::v1::CodingThreadEvent& event, const Keyring& keyring, const NonceSource& nonce);

// The event in clear: unchanged when it has no `sealed`; else the sealed event with the clear
// fields 1 to 8, its tool's details put back from `sealed_details`, or `details_omitted` set
// when the store left them out (`sealed_details_omitted`). Fails with "open coding event %d: %w"
// (the event's sequence, the cause), keeping the cause's kind.
base::Result<pubsub::v1::CodingThreadEvent> OpenCodingThreadEvent(
    const pubsub::v1::CodingThreadEvent& event, const Keyring& keyring);

// Opens every event of a stored page; one event that cannot be opened fails the whole page, so
// that events are never shown half opened.
base::Result<pubsub::v1::CodingThreadEventsPage> OpenCodingThreadEventsPage(
    const pubsub::v1::CodingThreadEventsPage& page, const Keyring& keyring);

}  // namespace rules::sealing
