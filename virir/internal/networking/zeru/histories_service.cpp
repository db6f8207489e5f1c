#include "virir/internal/networking/zeru/histories_service.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

#include "histories/v1/histories_api.grpc.pb.h"
#include "schemas/rules/histories/history_facts.h"
#include "schemas/rules/sealing/history_sealing.h"
#include "schemas/rules/sealing/sealed_content.h"
#include "virir/internal/entities/serializers/pubsub.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {

namespace {

namespace hv1 = histories::v1;
using pubsub::v1::SessionHistoryItem;

// A time of an answer; an absent one is the Unix epoch.
entities::Time TimeOf(bool present, const google::protobuf::Timestamp& timestamp) {
  return present ? entities::Time::FromTimestamp(timestamp) : entities::Time::FromUnix(0);
}

// The record's id, workflow fields, times and revision.
entities::HistoryItem StoredRecord(const hv1::HistoryItem& history) {
  entities::HistoryItem entity;
  entity.ID = history.id();
  entity.WorkflowID = history.workflow_id();
  entity.WorkflowTitle = history.workflow_title();
  entity.WorkflowIconMediaID = history.workflow_icon_media_id();
  entity.CreatedAt = TimeOf(history.has_created_at(), history.created_at());
  entity.UpdatedAt = TimeOf(history.has_updated_at(), history.updated_at());
  entity.Revision = history.revision();
  return entity;
}

// What an accepted save stored when the answer does not say: the record as it was sent.
hv1::HistoryItem SentRecord(std::string_view id, std::string_view workflowID,
                            std::string_view workflowTitle, std::string_view iconMediaID,
                            std::uint64_t revision, hv1::HistoryKind kind) {
  hv1::HistoryItem history;
  history.set_id(std::string(id));
  history.set_workflow_id(std::string(workflowID));
  history.set_workflow_title(std::string(workflowTitle));
  history.set_workflow_icon_media_id(std::string(iconMediaID));
  history.set_revision(revision);
  history.set_kind(kind);
  return history;
}

}  // namespace

HistoriesService::HistoriesService(std::shared_ptr<grpc::ChannelInterface> channel,
                                   std::shared_ptr<AccessToken> token, ContentSealing* sealing,
                                   SessionMedia* sessionMedia)
    : client_(services::MakeClient<hv1::HistoriesAPI>(std::move(channel))),
      token_(std::move(token)),
      sessionMedia_(sessionMedia),
      sealing_(sealing) {}

base::Result<void> HistoriesService::PrepareMedia(const base::Context& ctx,
                                                  const std::string& owner,
                                                  std::vector<SessionHistoryItem>& items) const {
  if (sessionMedia_ == nullptr || items.empty()) return {};
  std::vector<google::protobuf::Message*> messages;
  messages.reserve(items.size());
  for (SessionHistoryItem& item : items) messages.push_back(&item);
  return sessionMedia_->Prepare(
      ctx, owner, static_cast<std::int64_t>(rules::histories::kInlineAttachmentMediaThreshold),
      /*wait=*/true, messages);
}

base::Result<google::protobuf::RepeatedPtrField<SessionHistoryItem>> HistoriesService::OpenItems(
    const base::Context& ctx, const std::string& historyID,
    const google::protobuf::RepeatedPtrField<SessionHistoryItem>& items) const {
  if (sealing_ != nullptr) return sealing_->openItems(ctx, historyID, items);
  for (const SessionHistoryItem& item : items) {
    if (item.has_sealed()) return std::unexpected(openingKeys(nullptr, ctx).error());
  }
  return items;
}

base::Result<pubsub::v1::CodingThreadEvent> HistoriesService::OpenEvent(
    const base::Context& ctx, const pubsub::v1::CodingThreadEvent& event) const {
  if (sealing_ != nullptr) return sealing_->openEvent(ctx, event);
  if (event.has_sealed()) return std::unexpected(openingKeys(nullptr, ctx).error());
  return event;
}

base::Result<entities::HistoryItem> HistoriesService::UpsertHistory(
    const base::Context& ctx, const UpsertHistoryParams& params) const {
  const serializers::PubSubSerializer serializer;
  std::vector<pubsub::v1::SessionHistoryItemRef> refs =
      serializer.SessionHistoryItemRefsToProto(params.ItemRefs);
  auto items = serializer.SessionHistoryItemsToProto(params.ChangedItems);
  if (!items) return base::Wrap(items, "failed to serialize changed history items");

  if (auto prepared = PrepareMedia(ctx, params.HistoryID, *items); !prepared) {
    return std::unexpected(prepared.error());
  }

  const bool firstSave = params.BaseRevision == 0;
  auto keyring = keysFor(sealing_, ctx, params.HistoryID, firstSave);
  if (!keyring) return std::unexpected(keyring.error());

  hv1::UpsertHistoryRequest request;
  if (*keyring) {
    const rules::sealing::NonceSource nonce = rules::sealing::NonceSource::Derived();
    auto summary = rules::sealing::SealHistorySummary(params.HistoryID, firstUserInput(*items),
                                                      **keyring, nonce);
    if (!summary) return base::Wrap(summary, "failed to seal the history's summary");
    if (*summary) *request.mutable_sealed_summary() = std::move(**summary);
    for (SessionHistoryItem& item : *items) {
      auto sealed = rules::sealing::SealHistoryItem(item, params.HistoryID, **keyring, nonce);
      if (!sealed) {
        return base::Wrap(sealed, fmt::format("failed to seal history item {}", item.id()));
      }
      item = std::move(*sealed);
    }
    request.set_sealed(true);
  }

  request.set_history_id(params.HistoryID);
  request.set_workflow_id(params.WorkflowID);
  request.set_workflow_title(params.WorkflowTitle);
  request.set_workflow_icon_media_id(params.WorkflowIconMediaID);
  request.set_base_revision(params.BaseRevision);
  request.set_revision(params.Revision);
  request.set_ended(params.Ended);
  request.set_virir_username(params.AgentUsername);
  for (auto& ref : refs) *request.add_history_item_refs() = std::move(ref);
  for (auto& item : *items) *request.add_history_items() = std::move(item);
  for (const std::string& id : params.RemovedItemIDs) request.add_deleted_history_item_ids(id);
  if (auto origin = serializers::ForkOriginToProto(params.ForkOrigin.get())) {
    *request.mutable_fork_origin() = std::move(*origin);
  }
  request.set_kind(static_cast<hv1::HistoryKind>(params.Kind));
  if (auto metadata =
          serializers::WorkflowSessionMetadataToProto(params.WorkflowSessionMetadata.get())) {
    *request.mutable_workflow_session_metadata() = std::move(*metadata);
  }

  auto response = Call<hv1::UpsertHistoryResponse>(client_, "UpsertHistory", request, ctx, *token_);
  if (!response) {
    refused(sealing_, params.HistoryID, firstSave, response.error());
    return base::Wrap(response, "failed to upsert history");
  }
  entities::HistoryItem stored =
      StoredRecord(response->has_history()
                       ? response->history()
                       : SentRecord(params.HistoryID, params.WorkflowID, params.WorkflowTitle,
                                    params.WorkflowIconMediaID, params.Revision, request.kind()));
  stored.ForkOrigin = params.ForkOrigin;
  stored.WorkflowSessionMetadata = params.WorkflowSessionMetadata;
  return stored;
}

base::Result<entities::HistoryItem> HistoriesService::CreateHistory(
    const base::Context& ctx, const CreateHistoryParams& params) const {
  auto items = serializers::PubSubSerializer().SessionHistoryItemsToProto(params.Items);
  if (!items) return base::Wrap(items, "failed to serialize session history items");
  if (auto prepared = PrepareMedia(ctx, params.HistoryItemID, *items); !prepared) {
    return std::unexpected(prepared.error());
  }

  hv1::CreateHistoryRequest request;
  request.set_workflow_id(params.WorkflowID);
  request.set_workflow_title(params.WorkflowTitle);
  request.set_workflow_icon_media_id(params.WorkflowIconMediaID);
  request.set_virir_username(params.AgentUsername);
  request.set_history_item_id(params.HistoryItemID);
  for (auto& item : *items) *request.add_session_history_items() = std::move(item);
  request.set_kind(hv1::HISTORY_KIND_WORKFLOW);

  auto response = Call<hv1::CreateHistoryResponse>(client_, "CreateHistory", request, ctx, *token_);
  if (!response) return std::unexpected(response.error());
  const hv1::HistoryItem history =
      response->has_history()
          ? response->history()
          : SentRecord(params.HistoryItemID, params.WorkflowID, params.WorkflowTitle,
                       params.WorkflowIconMediaID, 0, hv1::HISTORY_KIND_WORKFLOW);
  entities::HistoryItem stored = StoredRecord(history);
  stored.Kind = history.kind();
  return stored;
}

base::Result<entities::HistoryItem> HistoriesService::GetHistory(
    const base::Context& ctx, const std::string& historyID) const {
  hv1::GetHistoryRequest request;
  request.set_history_id(historyID);
  auto response = Call<hv1::GetHistoryResponse>(client_, "GetHistory", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to get history");
  const hv1::HistoryItem& history = response->history();
  entities::HistoryItem entity = StoredRecord(history);
  entity.Kind = history.kind();
  entity.WorkflowSessionMetadata = serializers::WorkflowSessionMetadataFromProto(
      history.has_workflow_session_metadata() ? &history.workflow_session_metadata() : nullptr);
  return entity;
}

base::Result<std::vector<entities::SessionHistoryItem>> HistoriesService::GetHistoryStepOutputs(
    const base::Context& ctx, const std::string& historyID) const {
  hv1::GetHistoryStepOutputsRequest request;
  request.set_history_id(historyID);
  auto response = Call<hv1::GetHistoryStepOutputsResponse>(client_, "GetHistoryStepOutputs",
                                                           request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to get history step outputs");
  auto opened = OpenItems(ctx, historyID, response->history_items());
  if (!opened) return std::unexpected(opened.error());
  return serializers::PubSubSerializer().SessionHistoryItemsFromProto(*opened);
}

base::Result<hv1::HistoryItem> HistoriesService::SaveCodingHistory(
    const base::Context& ctx, const hv1::UpsertHistoryRequest& request) const {
  const bool firstSave = request.base_revision() == 0;
  auto keyring = keysFor(sealing_, ctx, request.history_id(), firstSave);
  if (!keyring) return std::unexpected(keyring.error());

  std::optional<hv1::UpsertHistoryRequest> sealed;
  if (*keyring) {
    auto copy = sealCodingSave(**keyring, request);
    if (!copy) return std::unexpected(copy.error());
    sealed = std::move(*copy);
  }

  auto response = Call<hv1::UpsertHistoryResponse>(client_, "UpsertHistory",
                                                   sealed ? *sealed : request, ctx, *token_);
  if (!response) {
    refused(sealing_, request.history_id(), firstSave, response.error());
    return std::unexpected(response.error());
  }
  return std::move(*response->mutable_history());
}

base::Result<SessionHistoryItem> HistoriesService::LoadCodingHistory(
    const base::Context& ctx, const std::string& historyID, const std::string& threadID) const {
  hv1::GetHistoryStepOutputsRequest request;
  request.set_history_id(historyID);
  auto response = Call<hv1::GetHistoryStepOutputsResponse>(client_, "GetHistoryStepOutputs",
                                                           request, ctx, *token_);
  if (!response) return std::unexpected(response.error());
  auto opened = OpenItems(ctx, historyID, response->history_items());
  if (!opened) return std::unexpected(opened.error());
  for (SessionHistoryItem& item : *opened) {
    if (item.has_coding_thread() && item.coding_thread().session().thread_id() == threadID) {
      return std::move(item);
    }
  }
  return base::Fail("coding session not found in history");
}

base::Result<pubsub::v1::CodingThreadEventsPage> HistoriesService::GetCodingThreadEventsPage(
    const base::Context& ctx, const std::string& historyID, const std::string& threadID,
    std::uint64_t beforeSequence, std::uint32_t limit, bool compactTools) const {
  hv1::GetCodingThreadEventsPageRequest request;
  request.set_history_id(historyID);
  request.set_thread_id(threadID);
  request.set_before_sequence(beforeSequence);
  request.set_limit(limit);
  request.set_compact_tools(compactTools);
  auto response = Call<hv1::GetCodingThreadEventsPageResponse>(client_, "GetCodingThreadEventsPage",
                                                               request, ctx, *token_);
  if (!response) return std::unexpected(response.error());
  pubsub::v1::CodingThreadEventsPage page = std::move(*response->mutable_page());
  for (pubsub::v1::CodingThreadEvent& event : *page.mutable_events()) {
    auto opened = OpenEvent(ctx, event);
    if (!opened) return std::unexpected(opened.error());
    event = std::move(*opened);
  }
  return page;
}

base::Result<pubsub::v1::CodingThreadEvent> HistoriesService::GetCodingThreadEvent(
    const base::Context& ctx, const std::string& historyID, const std::string& threadID,
    const std::string& eventID, std::uint64_t sequence) const {
  hv1::GetCodingThreadEventRequest request;
  request.set_history_id(historyID);
  request.set_thread_id(threadID);
  request.set_event_id(eventID);
  request.set_sequence(sequence);
  auto response = Call<hv1::GetCodingThreadEventResponse>(client_, "GetCodingThreadEvent", request,
                                                          ctx, *token_);
  if (!response) return std::unexpected(response.error());
  return OpenEvent(ctx, response->event());
}

}  // namespace zeru
