#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "virir/internal/agents/transcript/fingerprints.h"
#include "virir/internal/agents/transcript/history_list.h"
#include "virir/internal/agents/transcript/publisher.h"
#include "virir/internal/agents/transcript/session_media.h"
#include "virir/internal/agents/transcript/session_view.h"
#include "virir/internal/agents/transcript/summary_publisher.h"
#include "virir/internal/networking/step_history_update.h"
#include "virir/internal/networking/zeru/histories_service.h"

namespace transcript {

// Saves one revision of the history (zeru::HistoriesService::UpsertHistory).
using UpsertFunc = std::function<base::Result<entities::HistoryItem>(
    const base::Context& ctx, const zeru::UpsertHistoryParams& params)>;

// Stores attachment bytes as session media of `history_id` (zeru::SessionMedia::Store) and
// returns the media id.
using SessionMediaFunc = std::function<base::Result<std::string>(
    const base::Context& ctx, std::string_view history_id, std::string_view filename,
    std::string_view mime_type, std::string_view bytes)>;

struct TranscriptOptions {
  // Where progress and failure lines go (one line each, without its newline); standard output
  // through base::PrintableOutputLine when empty.
  std::function<void(std::string_view)> print;
  // Where "[media] ..." log lines go; the process log when empty.
  std::function<void(std::string_view)> log;
};

// The transcript of one workflow session: its history items, the updates that keep the user's
// devices in step, the saves that keep the server in step, the session summary, detail pages,
// search and session media.
//
// Locks, in the order they are taken: the update lock (updates, detail pages, the catch-up
// flag), the persistence lock (saves) and the summary publisher's lock come first; the session
// view (which may take the agent's locks) next; the list lock last. The list lock is a leaf:
// nothing is called out and nothing is published while it is held. Items handed out are copies
// whose detail records are shared with the list and must be treated as read-only; the list
// changes only through the operations below. The operations that publish or save must not be
// called with the agent's own lock held.
class Transcript {
 public:
  using Item = entities::SessionHistoryItem;
  using Summary = pubsub::v1::WorkflowSessionSummary;

  // `ctx` gives the clock and lifetime of the summary timer. `upsert` and `store_media` may be
  // empty: saves then fail with "no histories service" and attachments stay inline.
  Transcript(const base::Context& ctx, SessionView& view, Publisher& publisher, UpsertFunc upsert,
             SessionMediaFunc store_media, TranscriptOptions options = {});
  ~Transcript();

  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  // --- The list (history_list.h has the rules) ---
  void AddToHistories(Item item);
  std::optional<Item> FindHistoryByTypeAndStep(std::string_view type, std::string_view workflow_id,
                                               std::string_view step_id) const;
  bool SetUserInputAnswer(std::string_view item_id,
                          entities::Ref<entities::StepUserFeedbackIntent> answer);
  std::string SetToolHistoryOutputIntent(std::string_view workflow_id, std::string_view step_id,
                                         std::string_view tool_name, std::string_view short_summary,
                                         entities::Ref<entities::StepToolOutputIntent> result);
  bool SetToolHistoryOutputIntentForItem(std::string_view item_id,
                                         entities::Ref<entities::StepToolOutputIntent> result);
  // Changes the list under its lock. Items share their parts with the copies other tasks hold:
  // `change` replaces a part it alters (copy-on-write) and never writes through a shared one.
  void UpdateHistories(const std::function<void(std::vector<Item>&)>& change);
  // Holds history updates (the update lock) while a change that an update must see whole is
  // made; taken before any lock of the agent.
  std::unique_lock<std::mutex> HoldUpdates() const { return std::unique_lock(update_mu_); }
  // A copy of the items, oldest first.
  std::vector<Item> GetHistories() const;
  // Replaces the list and what is known to be stored (a resumed history; empty after the final
  // step). What devices were sent is forgotten.
  void ResetHistories(std::vector<Item> items, Fingerprints persisted,
                      std::uint64_t persisted_revision);

  // --- Updates and saves ---

  // Publishes one history update on the session content subject: the refs of all items and
  // the items changed since the last update devices received, or the catch-up tail after
  // updates were held back. Held back (stale) while no device needs session content. Then the
  // summary is examined for a change. "Failed to send StepHistoryUpdateIntent: %v".
  void SendHistoryUpdate(const std::string& workflow_id, const std::string& history_id);
  // Publishes a held-back update (a channel user joined).
  void resumeHistoryUpdates();
  struct RollCallTail {
    std::vector<Item> items;    // the catch-up tail
    Fingerprints fingerprints;  // of all items
  };
  RollCallTail RollCallHistoryItems() const;
  // After a roll-call answer: when updates were held back, records `fingerprints` as sent.
  void markCaughtUp(const Fingerprints& fingerprints);
  void markHistoryItemsSent(Fingerprints fingerprints);

  struct UpdatePayload {
    std::vector<entities::SessionHistoryItemRef> refs;
    std::vector<Item> items;
    Fingerprints fingerprints;
    std::uint64_t revision = 0;
  };
  // Uses up one update revision.
  UpdatePayload historyUpdatePayload(bool catch_up);
  networking::StepHistoryUpdate historyUpdateIntent(
      const std::string& workflow_id, const std::string& history_id,
      std::vector<entities::SessionHistoryItemRef> refs, std::vector<Item> items,
      std::uint64_t revision) const;

  // Saves the changes since the last successful save, with the stored revision as base and
  // the next one. A history never saved is saved only once the user took part. Errors of the
  // save come back unchanged; nothing is recorded then.
  base::Result<void> PersistHistory(const base::Context& ctx, bool ended);

  // --- Summaries ---
  std::optional<Summary> workflowSessionSummary() const;
  void noteSummaryChange();
  std::optional<Summary> rollCallSummary();
  // Answers an attendance request with the numbered summary and, for a phone or desktop app
  // without summary support, the catch-up tail followed by a history update.
  // "Failed to send AttendanceResponseIntent: %v".
  void AnswerRollCall(const pubsub::v1::WorkflowChannelUser* requester);

  // --- Detail pages, search, media ---
  void HandleSessionDetailRequest(const std::string& requester_id,
                                  const pubsub::v1::WorkflowSessionDetailRequestIntent* request);
  void sendSessionDetailPage(const std::string& requester_id,
                             const pubsub::v1::WorkflowSessionDetailRequestIntent& request);
  void HandleSessionSearchRequest(const std::string& requester_id,
                                  const pubsub::v1::WorkflowSessionSearchRequestIntent& request);
  entities::Ref<entities::MultimodalContent> StoreSessionMedia(
      const base::Context& ctx, const entities::Ref<entities::MultimodalContent>& content);

  // Revisions, for the session's own bookkeeping and tests.
  std::uint64_t historyUpdateRevision() const;
  std::uint64_t historyPersistenceRevision() const;
  bool historyUpdatesStale() const;

 private:
  void Print(std::string_view line) const;
  void PublishSummary(const Summary& summary);

  SessionView& view_;
  Publisher& publisher_;
  UpsertFunc upsert_;
  SessionMediaFunc store_media_;
  TranscriptOptions options_;

  mutable std::mutex update_mu_;  // historyUpdateMu
  bool stale_ = false;            // guarded by update_mu_
  std::mutex persistence_mu_;

  mutable std::shared_mutex mu_;  // the list lock: a leaf
  HistoryList histories_;
  Fingerprints last_sent_;
  std::uint64_t update_revision_ = 0;
  Fingerprints last_persisted_;
  std::uint64_t persistence_revision_ = 0;

  SummaryPublisher summary_;  // last: its timer task uses the members above
};

}  // namespace transcript
