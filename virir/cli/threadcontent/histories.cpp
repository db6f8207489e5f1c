#include "virir/cli/threadcontent/histories.h"

#include <vector>

#include "histories/v1/histories_api.grpc.pb.h"
#include "virir/cli/threadcontent/open.h"
#include "virir/internal/networking/zeru/call.h"
#include "virir/internal/tokenhost/content_records.h"

namespace threadcontent {
namespace {

using google::protobuf::Message;
namespace v1 = histories::v1;

bool SealedHistory(const v1::HistoryItem& history) { return history.sealed(); }
bool SealedSession(const v1::CodingSession& session) {
  return session.has_session() && session.session().has_sealed_labels();
}
bool SealedItem(const pubsub::v1::SessionHistoryItem& item) { return item.has_sealed(); }
bool SealedEvent(const pubsub::v1::CodingThreadEvent& event) { return event.has_sealed(); }

// The records of a repeated field for which `sealed` holds, in order.
template <typename Record, typename Predicate>
std::vector<Message*> Sealed(google::protobuf::RepeatedPtrField<Record>& records,
                             Predicate sealed) {
  std::vector<Message*> chosen;
  for (Record& record : records) {
    if (sealed(record)) chosen.push_back(&record);
  }
  return chosen;
}

}  // namespace

Histories::Histories(std::shared_ptr<grpc::ChannelInterface> channel,
                     std::shared_ptr<zeru::AccessToken> token, Options options)
    : client_(services::MakeClient<v1::HistoriesAPI>(std::move(channel))),
      token_(std::move(token)),
      warn_(options.warn ? std::move(options.warn) : WarningSink(WriteToStandardError)),
      guard_(options.guard ? options.guard : &ProcessGuard()) {}

base::Result<v1::GetHistoriesResponse> Histories::GetHistories(
    const base::Context& ctx, const v1::GetHistoriesRequest& request) const {
  auto response =
      zeru::Call<v1::GetHistoriesResponse>(client_, "GetHistories", request, ctx, *token_);
  if (!response) return response;
  open(ctx, kinds::kHistory, "", Sealed(*response->mutable_histories(), SealedHistory), warn_,
       *guard_);
  return response;
}

base::Result<v1::GetHistoryResponse> Histories::GetHistory(
    const base::Context& ctx, const v1::GetHistoryRequest& request) const {
  auto response = zeru::Call<v1::GetHistoryResponse>(client_, "GetHistory", request, ctx, *token_);
  if (!response) return response;
  if (response->has_history() && SealedHistory(response->history())) {
    open(ctx, kinds::kHistory, "", {response->mutable_history()}, warn_, *guard_);
  }
  return response;
}

base::Result<v1::GetCodingSessionsResponse> Histories::GetCodingSessions(
    const base::Context& ctx, const v1::GetCodingSessionsRequest& request) const {
  auto response = zeru::Call<v1::GetCodingSessionsResponse>(client_, "GetCodingSessions", request,
                                                            ctx, *token_);
  if (!response) return response;
  open(ctx, kinds::kCodingSession, "", Sealed(*response->mutable_sessions(), SealedSession), warn_,
       *guard_);
  return response;
}

base::Result<v1::GetHistoryStepOutputsResponse> Histories::GetHistoryStepOutputs(
    const base::Context& ctx, const v1::GetHistoryStepOutputsRequest& request) const {
  auto response = zeru::Call<v1::GetHistoryStepOutputsResponse>(client_, "GetHistoryStepOutputs",
                                                                request, ctx, *token_);
  if (!response) return response;
  // Items are sealed under their history: the request's history id goes with them.
  open(ctx, kinds::kItem, request.history_id(),
       Sealed(*response->mutable_history_items(), SealedItem), warn_, *guard_);
  return response;
}

base::Result<v1::GetCodingThreadEventsPageResponse> Histories::GetCodingThreadEventsPage(
    const base::Context& ctx, const v1::GetCodingThreadEventsPageRequest& request) const {
  auto response = zeru::Call<v1::GetCodingThreadEventsPageResponse>(
      client_, "GetCodingThreadEventsPage", request, ctx, *token_);
  if (!response) return response;
  if (response->has_page()) {
    open(ctx, kinds::kEvent, "", Sealed(*response->mutable_page()->mutable_events(), SealedEvent),
         warn_, *guard_);
  }
  return response;
}

base::Result<v1::GetCodingThreadEventResponse> Histories::GetCodingThreadEvent(
    const base::Context& ctx, const v1::GetCodingThreadEventRequest& request) const {
  auto response = zeru::Call<v1::GetCodingThreadEventResponse>(client_, "GetCodingThreadEvent",
                                                               request, ctx, *token_);
  if (!response) return response;
  if (response->has_event() && SealedEvent(response->event())) {
    open(ctx, kinds::kEvent, "", {response->mutable_event()}, warn_, *guard_);
  }
  return response;
}

base::Result<v1::CreateHistoryResponse> Histories::CreateHistory(
    const base::Context& ctx, const v1::CreateHistoryRequest& request) const {
  return zeru::Call<v1::CreateHistoryResponse>(client_, "CreateHistory", request, ctx, *token_);
}

base::Result<v1::DeleteHistoryResponse> Histories::DeleteHistory(
    const base::Context& ctx, const v1::DeleteHistoryRequest& request) const {
  return zeru::Call<v1::DeleteHistoryResponse>(client_, "DeleteHistory", request, ctx, *token_);
}

base::Result<v1::UpdateHistoryShortSummaryResponse> Histories::UpdateHistoryShortSummary(
    const base::Context& ctx, const v1::UpdateHistoryShortSummaryRequest& request) const {
  return zeru::Call<v1::UpdateHistoryShortSummaryResponse>(client_, "UpdateHistoryShortSummary",
                                                           request, ctx, *token_);
}

base::Result<v1::UpsertHistoryResponse> Histories::UpsertHistory(
    const base::Context& ctx, const v1::UpsertHistoryRequest& request) const {
  return zeru::Call<v1::UpsertHistoryResponse>(client_, "UpsertHistory", request, ctx, *token_);
}

}  // namespace threadcontent
