#include "schemas/rules/sealing/coding_event_sealing.h"

#include <fmt/format.h>

#include "base/text.h"
#include "schemas/rules/sealing/errors.h"
#include "schemas/rules/sealing/scope.h"
#include "schemas/rules/sealing/sealed_refs.h"

namespace rules::sealing {
namespace {

using pubsub::v1::CodingThreadEvent;
using pubsub::v1::CodingTool;

Scope EventScope(const CodingThreadEvent& event) {
  return CodingEventScope(event.history_id(), event.thread_id(), event.event_id(), event.sequence(),
                          event.revision());
}

Scope DetailsScope(const CodingThreadEvent& event) {
  return CodingToolDetailsScope(event.history_id(), event.thread_id(), event.event_id(),
                                event.sequence(), event.revision());
}

// Moves the five detail fields of `from` into `to`, leaving them unset in `from`.
void MoveDetails(CodingTool& from, CodingTool& to) {
  if (from.has_input()) *to.mutable_input() = std::move(*from.mutable_input());
  to.set_output(std::move(*from.mutable_output()));
  *to.mutable_output_image_media_ids() = std::move(*from.mutable_output_image_media_ids());
  if (from.has_display_source()) {
    *to.mutable_display_source() = std::move(*from.mutable_display_source());
  }
  if (from.has_input_source()) {
    *to.mutable_input_source() = std::move(*from.mutable_input_source());
  }
  from.clear_input();
  from.clear_output();
  from.clear_output_image_media_ids();
  from.clear_display_source();
  from.clear_input_source();
}

void ClearSealingFields(CodingThreadEvent& event) {
  event.clear_sealed();
  event.clear_sealed_details();
  event.clear_sealed_readable();
  event.clear_sealed_refs();
  event.clear_sealed_details_omitted();
}

bool HasAudio(const common::v1::MultimodalContent& content) {
  for (const auto& part : content.parts()) {
    if (!part.has_attachment()) continue;
    const auto& attachment = part.attachment();
    if (attachment.kind() == common::v1::CONTENT_KIND_AUDIO ||
        attachment.mime_type().starts_with("audio/") ||
        attachment.inline_data().mime_type().starts_with("audio/")) {
      return true;
    }
  }
  return false;
}

base::Error Failed(const CodingThreadEvent& event, const base::Error& cause) {
  return cause.Wrap(fmt::format("open coding event {}", event.sequence()));
}

}  // namespace

bool HasToolDetails(const CodingTool& tool) {
  return tool.has_input() || !tool.output().empty() || tool.output_image_media_ids_size() > 0 ||
         tool.has_display_source() || tool.has_input_source();
}

bool IsSealedReadable(const CodingThreadEvent& event) {
  if (!event.has_message()) return false;
  const auto& message = event.message();
  switch (message.role()) {
    case pubsub::v1::CODING_MESSAGE_ROLE_USER:
      return true;
    case pubsub::v1::CODING_MESSAGE_ROLE_ASSISTANT:
      return !base::IsBlank(message.text()) || !base::IsBlank(message.error_message()) ||
             message.artifacts_size() > 0 || HasAudio(message.multimodal_content());
    default:
      return false;
  }
}

base::Result<CodingThreadEvent> SealCodingThreadEvent(const CodingThreadEvent& event,
                                                      const Keyring& keyring,
                                                      const NonceSource& nonce) {
  if (event.has_sealed()) return event;
  CodingThreadEvent whole = event;
  ClearSealingFields(whole);

  CodingThreadEvent out;
  out.set_history_id(event.history_id());
  out.set_thread_id(event.thread_id());
  out.set_event_id(event.event_id());
  out.set_sequence(event.sequence());
  out.set_revision(event.revision());
  if (event.has_created_at()) *out.mutable_created_at() = event.created_at();
  if (event.has_updated_at()) *out.mutable_updated_at() = event.updated_at();
  out.set_session_instance_id(event.session_instance_id());
  out.set_sealed_readable(IsSealedReadable(whole));
  if (auto refs = MakeSealedRefs(CollectMediaIds(whole), {})) {
    *out.mutable_sealed_refs() = std::move(*refs);
  }

  if (whole.has_tool() && HasToolDetails(whole.tool())) {
    CodingTool details;
    MoveDetails(*whole.mutable_tool(), details);
    auto sealed_details = Seal(keyring, DetailsScope(event), details, nonce);
    if (!sealed_details) return std::unexpected(sealed_details.error());
    *out.mutable_sealed_details() = std::move(*sealed_details);
  }
  auto sealed = Seal(keyring, EventScope(event), whole, nonce);
  if (!sealed) return std::unexpected(sealed.error());
  *out.mutable_sealed() = std::move(*sealed);
  return out;
}

base::Result<CodingThreadEvent> OpenCodingThreadEvent(const CodingThreadEvent& event,
                                                      const Keyring& keyring) {
  if (!event.has_sealed()) return event;
  auto opened = Open<CodingThreadEvent>(keyring, EventScope(event), event.sealed());
  if (!opened) return std::unexpected(Failed(event, opened.error()));
  CodingThreadEvent out = std::move(*opened);
  ClearSealingFields(out);
  // The clear fields of the stored copy are the ones that count.
  out.set_history_id(event.history_id());
  out.set_thread_id(event.thread_id());
  out.set_event_id(event.event_id());
  out.set_sequence(event.sequence());
  out.set_revision(event.revision());
  out.clear_created_at();
  if (event.has_created_at()) *out.mutable_created_at() = event.created_at();
  out.clear_updated_at();
  if (event.has_updated_at()) *out.mutable_updated_at() = event.updated_at();
  out.set_session_instance_id(event.session_instance_id());

  if (event.has_sealed_details()) {
    if (!out.has_tool()) {
      return std::unexpected(
          Failed(event, base::Error(kDamagedContent,
                                    "sealed tool details beside an event that is not "
                                    "a tool call")));
    }
    auto details = Open<CodingTool>(keyring, DetailsScope(event), event.sealed_details());
    if (!details) return std::unexpected(Failed(event, details.error()));
    MoveDetails(*details, *out.mutable_tool());
  } else if (event.sealed_details_omitted() && out.has_tool()) {
    out.mutable_tool()->set_details_omitted(true);
  }
  return out;
}

base::Result<pubsub::v1::CodingThreadEventsPage> OpenCodingThreadEventsPage(
    const pubsub::v1::CodingThreadEventsPage& page, const Keyring& keyring) {
  pubsub::v1::CodingThreadEventsPage out = page;
  for (auto& event : *out.mutable_events()) {
    auto opened = OpenCodingThreadEvent(event, keyring);
    if (!opened) return std::unexpected(opened.error());
    event = std::move(*opened);
  }
  return out;
}

}  // namespace rules::sealing
