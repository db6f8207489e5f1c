#pragma once

#include <grpcpp/channel.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "histories/v1/histories_api.pb.h"
#include "pubsub/v1/coding_thread_types.pb.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/services/client.h"
#include "virir/internal/entities/history.h"
#include "virir/internal/entities/workflow.h"
#include "virir/internal/networking/zeru/access_token.h"
#include "virir/internal/networking/zeru/content_sealing.h"
#include "virir/internal/networking/zeru/session_media.h"

namespace zeru {

// One revisioned save of a workflow session's history.
struct UpsertHistoryParams {
  std::string HistoryID;
  std::string WorkflowID;
  std::string WorkflowTitle;
  std::string WorkflowIconMediaID;
  entities::Ref<entities::ForkOrigin> ForkOrigin;  // null: not a fork
  std::int32_t Kind = 0;                           // histories.v1.HistoryKind
  entities::Ref<entities::WorkflowSessionMetadata> WorkflowSessionMetadata;
  // The revision of the last accepted save (0: the history does not exist yet) and the new one.
  std::uint64_t BaseRevision = 0;
  std::uint64_t Revision = 0;
  // Every item of the history, in order; only the items changed since the last accepted save;
  // the ids removed since.
  std::vector<entities::SessionHistoryItemRef> ItemRefs;
  std::vector<entities::SessionHistoryItem> ChangedItems;
  std::vector<std::string> RemovedItemIDs;
  bool Ended = false;
  std::string AgentUsername;
};

struct CreateHistoryParams {
  std::string WorkflowID;
  std::string WorkflowTitle;
  std::string WorkflowIconMediaID;
  std::vector<entities::SessionHistoryItem> Items;
  std::string AgentUsername;
  std::string HistoryItemID;  // the id of the history to create
};

// The agent's client of the histories service: saves of workflow sessions and coding threads
// and the reads that resume them. Before a workflow save, inline attachments of 32 KiB or more
// move to session media; a save is sealed when content sealing says the history is sealed, and
// whatever is read sealed is opened.
//
// Holds no state between calls and may be used from any number of threads. Every call carries
// the shared bearer token as it is at that moment; the caller's context governs the call, and
// nothing is retried.
//
// Content sealing and session media are not owned and may be null: without content sealing
// nothing is sealed and sealed content read back fails to open; without session media
// attachments stay inline.
class HistoriesService {
 public:
  // Inline attachments of this many bytes or more travel as media ids in a save.
  static constexpr std::int64_t kInlineLimit = 32'768;

  HistoriesService(std::shared_ptr<grpc::ChannelInterface> channel,
                   std::shared_ptr<AccessToken> token, ContentSealing* sealing = nullptr,
                   SessionMedia* sessionMedia = nullptr);

  // Sends the refs, the changed items (attachments moved to media, sealed when the history is
  // sealed, with the first user input among them as the sealed summary) and the removed ids.
  // The result holds the stored record's id, workflow fields, times and revision, with the fork
  // origin and metadata passed in. A refused save is first reported to content sealing.
  // "failed to serialize changed history items: %w", "failed to seal the history's summary:
  // %w", "failed to seal history item %s: %w", "failed to upsert history: %w"; errors of media
  // and of the sealing decision unchanged.
  base::Result<entities::HistoryItem> UpsertHistory(const base::Context& ctx,
                                                    const UpsertHistoryParams& params) const;

  // A workflow history with its first items, never sealed. "failed to serialize session history
  // items: %w"; a failed call unchanged.
  base::Result<entities::HistoryItem> CreateHistory(const base::Context& ctx,
                                                    const CreateHistoryParams& params) const;

  // The stored record's readable fields (nothing is opened). "failed to get history: %w".
  base::Result<entities::HistoryItem> GetHistory(const base::Context& ctx,
                                                 const std::string& historyID) const;

  // Every item of the history, oldest first, opened when sealed. "failed to get history step
  // outputs: %w"; opening errors unchanged.
  base::Result<std::vector<entities::SessionHistoryItem>> GetHistoryStepOutputs(
      const base::Context& ctx, const std::string& historyID) const;

  // Saves a coding thread's checkpoint, sealed when the history is sealed (the caller's request
  // is not changed). The stored record, or the call's error unwrapped so that its status code
  // can be read.
  base::Result<histories::v1::HistoryItem> SaveCodingHistory(
      const base::Context& ctx, const histories::v1::UpsertHistoryRequest& request) const;

  // The first coding-thread item whose session metadata names `threadID`, opened. "coding
  // session not found in history".
  base::Result<pubsub::v1::SessionHistoryItem> LoadCodingHistory(const base::Context& ctx,
                                                                 const std::string& historyID,
                                                                 const std::string& threadID) const;

  // A page of a thread's stored events with every sealed event opened; the first event that
  // does not open fails the whole page.
  base::Result<pubsub::v1::CodingThreadEventsPage> GetCodingThreadEventsPage(
      const base::Context& ctx, const std::string& historyID, const std::string& threadID,
      std::uint64_t beforeSequence, std::uint32_t limit, bool compactTools) const;

  // One stored event, opened when sealed.
  base::Result<pubsub::v1::CodingThreadEvent> GetCodingThreadEvent(const base::Context& ctx,
                                                                   const std::string& historyID,
                                                                   const std::string& threadID,
                                                                   const std::string& eventID,
                                                                   std::uint64_t sequence) const;

  // Set-up only, before the client is used: neither takes a lock.
  void SetContentSealing(ContentSealing* sealing) { sealing_ = sealing; }
  void SetSessionMedia(SessionMedia* sessionMedia) { sessionMedia_ = sessionMedia; }

 private:
  base::Result<void> PrepareMedia(const base::Context& ctx, const std::string& owner,
                                  std::vector<pubsub::v1::SessionHistoryItem>& items) const;
  base::Result<google::protobuf::RepeatedPtrField<pubsub::v1::SessionHistoryItem>> OpenItems(
      const base::Context& ctx, const std::string& historyID,
      const google::protobuf::RepeatedPtrField<pubsub::v1::SessionHistoryItem>& items) const;
  base::Result<pubsub::v1::CodingThreadEvent> OpenEvent(
      const base::Context& ctx, const pubsub::v1::CodingThreadEvent& event) const;

  services::Client client_;
  std::shared_ptr<AccessToken> token_;
  SessionMedia* sessionMedia_;
  ContentSealing* sealing_;
};

}  // namespace zeru
