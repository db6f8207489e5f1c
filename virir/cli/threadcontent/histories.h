#pragma once

#include <grpcpp/channel.h>

#include <memory>

#include "base/context.h"
#include "base/error.h"
#include "histories/v1/histories_api.pb.h"
#include "schemas/services/client.h"
#include "virir/cli/threadcontent/warnings.h"
#include "virir/internal/networking/zeru/access_token.h"

namespace threadcontent {

// The histories API as the commands of a coding thread read it: what the server hands out
// sealed is opened through the thread before the caller sees it, where that is possible. Each
// reading call sends its request unchanged; a failed call comes back as it is, without asking
// the thread anything. When opening is impossible (outside a thread, the thread does not answer
// or opens another number of values) the call still succeeds with the records sealed, and the
// first such failure writes "This account's sessions are end-to-end encrypted, and what was
// read of them stays sealed: %v\n". The four writing calls pass through unchanged.
//
// Every call carries "authorization: Bearer <token>" with the token's value at that moment.
class Histories {
 public:
  struct Options {
    // Where the warning goes (standard error by default).
    WarningSink warn;
    // What lets the warning out a single time (the process's guard by default).
    OnceGuard* guard = nullptr;
  };

  Histories(std::shared_ptr<grpc::ChannelInterface> channel,
            std::shared_ptr<zeru::AccessToken> token, Options options);
  Histories(std::shared_ptr<grpc::ChannelInterface> channel,
            std::shared_ptr<zeru::AccessToken> token)
      : Histories(std::move(channel), std::move(token), Options()) {}

  // Opens the histories marked sealed (kind "history").
  base::Result<histories::v1::GetHistoriesResponse> GetHistories(
      const base::Context& ctx, const histories::v1::GetHistoriesRequest& request) const;
  base::Result<histories::v1::GetHistoryResponse> GetHistory(
      const base::Context& ctx, const histories::v1::GetHistoryRequest& request) const;
  // Opens the sessions whose metadata has sealed labels (kind "coding-session").
  base::Result<histories::v1::GetCodingSessionsResponse> GetCodingSessions(
      const base::Context& ctx, const histories::v1::GetCodingSessionsRequest& request) const;
  // Opens the sealed items (kind "item") under the request's history id.
  base::Result<histories::v1::GetHistoryStepOutputsResponse> GetHistoryStepOutputs(
      const base::Context& ctx, const histories::v1::GetHistoryStepOutputsRequest& request) const;
  // Opens the sealed events (kind "event").
  base::Result<histories::v1::GetCodingThreadEventsPageResponse> GetCodingThreadEventsPage(
      const base::Context& ctx,
      const histories::v1::GetCodingThreadEventsPageRequest& request) const;
  base::Result<histories::v1::GetCodingThreadEventResponse> GetCodingThreadEvent(
      const base::Context& ctx, const histories::v1::GetCodingThreadEventRequest& request) const;

  base::Result<histories::v1::CreateHistoryResponse> CreateHistory(
      const base::Context& ctx, const histories::v1::CreateHistoryRequest& request) const;
  base::Result<histories::v1::DeleteHistoryResponse> DeleteHistory(
      const base::Context& ctx, const histories::v1::DeleteHistoryRequest& request) const;
  base::Result<histories::v1::UpdateHistoryShortSummaryResponse> UpdateHistoryShortSummary(
      const base::Context& ctx,
      const histories::v1::UpdateHistoryShortSummaryRequest& request) const;
  base::Result<histories::v1::UpsertHistoryResponse> UpsertHistory(
      const base::Context& ctx, const histories::v1::UpsertHistoryRequest& request) const;

 private:
  services::Client client_;
  std::shared_ptr<zeru::AccessToken> token_;
  WarningSink warn_;
  OnceGuard* guard_;
};

}  // namespace threadcontent
