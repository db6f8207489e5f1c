#include "virir/internal/agents/transcript/transcript.h"

#include <fmt/format.h>

#include <cstdio>

#include "base/text.h"
#include "base/utf8.h"
#include "virir/core/log/logger.h"
#include "virir/internal/agents/transcript/detail_page.h"
#include "virir/internal/agents/transcript/message_search.h"
#include "virir/internal/agents/transcript/save_diff.h"
#include "virir/internal/agents/transcript/summary.h"
#include "virir/internal/entities/serializers/pubsub.h"

namespace transcript {

Transcript::Transcript(const base::Context& ctx, SessionView& view, Publisher& publisher,
                       UpsertFunc upsert, SessionMediaFunc store_media, TranscriptOptions options)
    : view_(view),
      publisher_(publisher),
      upsert_(std::move(upsert)),
      store_media_(std::move(store_media)),
      options_(std::move(options)),
      summary_(
          ctx, [this] { return workflowSessionSummary(); },
          [this](const Summary& summary) { PublishSummary(summary); }) {}

Transcript::~Transcript() = default;

void Transcript::Print(std::string_view line) const {
  if (options_.print) {
    options_.print(line);
    return;
  }
  base::WriteOutputLine(stdout, line);
}

// --- The list ---

void Transcript::AddToHistories(Item item) {
  std::unique_lock lock(mu_);
  transcript::AddToHistories(histories_, std::move(item));
}

std::optional<Transcript::Item> Transcript::FindHistoryByTypeAndStep(
    std::string_view type, std::string_view workflow_id, std::string_view step_id) const {
  std::shared_lock lock(mu_);
  return transcript::FindHistoryByTypeAndStep(histories_, type, workflow_id, step_id);
}

bool Transcript::SetUserInputAnswer(std::string_view item_id,
                                    entities::Ref<entities::StepUserFeedbackIntent> answer) {
  std::unique_lock lock(mu_);
  return transcript::SetUserInputAnswer(histories_, item_id, std::move(answer));
}

std::string Transcript::SetToolHistoryOutputIntent(
    std::string_view workflow_id, std::string_view step_id, std::string_view tool_name,
    std::string_view short_summary, entities::Ref<entities::StepToolOutputIntent> result) {
  std::unique_lock lock(mu_);
  return transcript::SetToolHistoryOutputIntent(histories_, workflow_id, step_id, tool_name,
                                                short_summary, std::move(result));
}

bool Transcript::SetToolHistoryOutputIntentForItem(
    std::string_view item_id, entities::Ref<entities::StepToolOutputIntent> result) {
  std::unique_lock lock(mu_);
  return transcript::SetToolHistoryOutputIntentForItem(histories_, item_id, std::move(result));
}

void Transcript::UpdateHistories(const std::function<void(std::vector<Item>&)>& change) {
  std::unique_lock lock(mu_);
  change(histories_);
}

std::vector<Transcript::Item> Transcript::GetHistories() const {
  std::shared_lock lock(mu_);
  return histories_;
}

void Transcript::ResetHistories(std::vector<Item> items, Fingerprints persisted,
                                std::uint64_t persisted_revision) {
  std::unique_lock lock(mu_);
  histories_ = std::move(items);
  last_persisted_ = std::move(persisted);
  persistence_revision_ = persisted_revision;
  last_sent_.clear();
}

std::uint64_t Transcript::historyUpdateRevision() const {
  std::shared_lock lock(mu_);
  return update_revision_;
}

std::uint64_t Transcript::historyPersistenceRevision() const {
  std::shared_lock lock(mu_);
  return persistence_revision_;
}

bool Transcript::historyUpdatesStale() const {
  std::lock_guard lock(update_mu_);
  return stale_;
}

// --- Updates ---

Transcript::UpdatePayload Transcript::historyUpdatePayload(bool catch_up) {
  std::unique_lock lock(mu_);
  HistoryUpdatePayload chosen =
      ChooseUpdateItems(histories_, last_sent_, last_persisted_, catch_up);
  return {std::move(chosen.refs), std::move(chosen.items), std::move(chosen.fingerprints),
          ++update_revision_};
}

networking::StepHistoryUpdate Transcript::historyUpdateIntent(
    const std::string& workflow_id, const std::string& history_id,
    std::vector<entities::SessionHistoryItemRef> refs, std::vector<Item> items,
    std::uint64_t revision) const {
  networking::StepHistoryUpdate update;
  update.WorkflowID = workflow_id;
  update.HistoryID = history_id;
  update.HistoryItemRefs = std::move(refs);
  update.HistoryItems = std::move(items);
  update.Revision = revision;
  SideState side = view_.UpdateSideState();
  update.CompactionAvailability = std::move(side.compaction);
  update.QueuedUserMessages = std::move(side.queued_user_messages);
  update.SessionModelOverrides = std::move(side.model_overrides);
  update.BackgroundToolItemIDs = std::move(side.background_tool_item_ids);
  update.WorkstationSetup = std::move(side.workstation_setup);
  update.SessionMetadata = view_.Facts().metadata;
  return update;
}

void Transcript::markHistoryItemsSent(Fingerprints fingerprints) {
  std::unique_lock lock(mu_);
  last_sent_ = std::move(fingerprints);
}

void Transcript::SendHistoryUpdate(const std::string& workflow_id, const std::string& history_id) {
  if (view_.Connected()) {
    std::lock_guard update_lock(update_mu_);
    ContentSubject target = view_.SessionContentSubject();
    if (!target.needed) {
      stale_ = true;
    } else {
      UpdatePayload payload = historyUpdatePayload(stale_);
      networking::StepHistoryUpdate update =
          historyUpdateIntent(workflow_id, history_id, std::move(payload.refs),
                              std::move(payload.items), payload.revision);
      base::Result<void> sent = publisher_.PublishHistoryUpdate(target.subject, update);
      if (sent) {
        markHistoryItemsSent(std::move(payload.fingerprints));
        stale_ = false;
      } else {
        Print(fmt::format("Failed to send StepHistoryUpdateIntent: {}", sent.error().message()));
      }
    }
  }
  noteSummaryChange();
}

void Transcript::resumeHistoryUpdates() {
  {
    std::lock_guard update_lock(update_mu_);
    if (!stale_) return;
  }
  SessionFacts facts = view_.Facts();
  if (!facts.workflow_running || facts.kind != kWorkflowKind) return;
  SendHistoryUpdate(facts.workflow_id, facts.history_id);
}

Transcript::RollCallTail Transcript::RollCallHistoryItems() const {
  std::shared_lock lock(mu_);
  std::vector<std::string> fingerprints = historyFingerprints(histories_);
  std::size_t start = CatchUpTailStart(histories_, fingerprints, last_persisted_);
  return {
      std::vector<Item>(histories_.begin() + static_cast<std::ptrdiff_t>(start), histories_.end()),
      FingerprintMap(histories_, fingerprints)};
}

void Transcript::markCaughtUp(const Fingerprints& fingerprints) {
  std::lock_guard update_lock(update_mu_);
  if (!stale_) return;
  markHistoryItemsSent(fingerprints);
  stale_ = false;
}

// --- Saves ---

base::Result<void> Transcript::PersistHistory(const base::Context& ctx, bool ended) {
  std::lock_guard persistence_lock(persistence_mu_);
  SessionFacts facts = view_.Facts();
  if (!facts.workflow_running || facts.history_id.empty()) return {};
  zeru::UpsertHistoryParams params;
  SaveDiff diff;
  {
    std::shared_lock lock(mu_);
    if (persistence_revision_ == 0 &&
        (facts.kind != kWorkflowKind || !ShowsUserInvolvement(histories_))) {
      return {};
    }
    diff = ComputeSaveDiff(histories_, last_persisted_);
    params.BaseRevision = persistence_revision_;
  }
  if (!upsert_) return base::Fail("no histories service");
  params.HistoryID = facts.history_id;
  params.WorkflowID = facts.workflow_id;
  params.WorkflowTitle = facts.workflow_title;
  params.WorkflowIconMediaID = facts.workflow_icon_media_id;
  params.ForkOrigin = facts.fork_origin;
  params.Kind = facts.kind;
  params.WorkflowSessionMetadata = facts.metadata;
  params.Revision = params.BaseRevision + 1;
  params.ItemRefs = std::move(diff.refs);
  params.ChangedItems = std::move(diff.changed);
  params.RemovedItemIDs = std::move(diff.removed);
  params.Ended = ended;
  params.AgentUsername = facts.agent_user_name;
  base::Result<entities::HistoryItem> saved = upsert_(ctx, params);
  if (!saved) return std::unexpected(saved.error());
  std::unique_lock lock(mu_);
  last_persisted_ = std::move(diff.saved);
  persistence_revision_ = params.Revision;  // the server's revision is not used
  return {};
}

// --- Summaries ---

std::optional<Transcript::Summary> Transcript::workflowSessionSummary() const {
  SessionFacts facts = view_.Facts();
  if (!facts.workflow_running || facts.history_id.empty() || facts.kind != kWorkflowKind) {
    return std::nullopt;
  }
  Summary summary;
  {
    std::shared_lock lock(mu_);
    summary = summarizeHistories(histories_);
  }
  summary.set_history_id(facts.history_id);
  summary.set_workflow_id(facts.workflow_id);
  summary.set_workflow_title(
      std::string(base::FirstCodePoints(facts.workflow_title, kSummaryTitleCodePoints)));
  summary.set_workflow_icon_media_id(facts.workflow_icon_media_id);
  summary.set_workstation_id(facts.workstation_id);
  if (auto origin = serializers::ForkOriginToProto(facts.fork_origin.get())) {
    *summary.mutable_fork_origin() = *std::move(origin);
  }
  if (auto metadata = serializers::WorkflowSessionMetadataToProto(facts.metadata.get())) {
    *summary.mutable_session_metadata() = *std::move(metadata);
  }
  summary.set_pinned(facts.pinned);
  summary.set_current_step_id(facts.current_step_id);
  SideState side = view_.UpdateSideState();
  for (std::size_t i = 0; i < side.background_tool_item_ids.size() && i < kSummaryBackgroundToolIds;
       ++i) {
    summary.add_background_tool_item_ids(side.background_tool_item_ids[i]);
  }
  for (auto& peer : view_.WatchedSessions()) *summary.add_watched_sessions() = std::move(peer);
  return summary;
}

void Transcript::PublishSummary(const Summary& summary) {
  if (!view_.Connected()) return;
  pubsub::v1::ChannelMessage message;
  *message.mutable_workflow_session_summary_intent()->mutable_summary() = summary;
  base::Result<void> sent = publisher_.PublishMessage(view_.AccountSubject(), std::move(message));
  if (!sent) {
    Print(fmt::format("Failed to send WorkflowSessionSummaryIntent: {}", sent.error().message()));
  }
}

void Transcript::noteSummaryChange() { summary_.noteSummaryChange(); }

std::optional<Transcript::Summary> Transcript::rollCallSummary() {
  return summary_.rollCallSummary();
}

void Transcript::AnswerRollCall(const pubsub::v1::WorkflowChannelUser* requester) {
  if (requester != nullptr && !requester->id().empty()) view_.RegisterChannelUser(*requester);
  if (!view_.Connected()) return;
  std::optional<Summary> summary = rollCallSummary();
  bool include_items = false;
  if (summary && requester != nullptr) {
    entities::WorkflowChannelUser user = serializers::ChannelUserFromProto(requester);
    include_items = (user.DeviceType == entities::DeviceType::kMobile ||
                     user.DeviceType == entities::DeviceType::kDesktop) &&
                    !user.SessionSummaries;
  }
  RollCallTail tail;
  if (include_items) tail = RollCallHistoryItems();
  SessionFacts facts = view_.Facts();
  base::Result<void> sent = publisher_.PublishAttendanceResponse(
      view_.AccountSubject(), tail.items, facts.history_id, facts.kind, facts.metadata.get(),
      summary ? &*summary : nullptr);
  if (!sent) {
    Print(fmt::format("Failed to send AttendanceResponseIntent: {}", sent.error().message()));
    return;
  }
  if (include_items) {
    markCaughtUp(tail.fingerprints);
    SendHistoryUpdate(summary->workflow_id(), summary->history_id());
  }
}

// --- Detail pages ---

void Transcript::HandleSessionDetailRequest(
    const std::string& requester_id,
    const pubsub::v1::WorkflowSessionDetailRequestIntent* request) {
  if (request == nullptr) return;
  switch (request->action()) {
    case pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_OPEN:
    case pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_LOAD_OLDER:
      sendSessionDetailPage(requester_id, *request);
      return;
    case pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_CLOSE:
      view_.CloseSessionViewer(requester_id);
      return;
    case pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_KEEP_OPEN:
      view_.OpenSessionViewer(requester_id);
      return;
    default:
      return;
  }
}

void Transcript::sendSessionDetailPage(
    const std::string& requester_id,
    const pubsub::v1::WorkflowSessionDetailRequestIntent& request) {
  // The viewer is registered under the update lock, so no history update can reach it before
  // the page it starts from.
  std::lock_guard update_lock(update_mu_);
  view_.OpenSessionViewer(requester_id);
  if (!view_.Connected()) return;
  SessionFacts facts = view_.Facts();
  if (!facts.workflow_running) return;
  ContentSubject target = view_.SessionContentSubject();
  const std::size_t page_size = PageSize(request.limit());

  pubsub::v1::WorkflowSessionDetailPageIntent page;
  page.set_target_channel_user_id(requester_id);
  page.set_request_id(request.request_id());
  page.set_history_id(request.history_id());
  std::vector<Item> items;
  std::vector<entities::SessionHistoryItemRef> refs;
  Fingerprints fingerprints;
  std::uint64_t revision = 0;
  bool found = true;
  {
    std::shared_lock lock(mu_);
    std::vector<std::string> all = historyFingerprints(histories_);
    std::size_t end = histories_.size();
    if (!request.before_history_item_id().empty()) {
      end = 0;
      while (end < histories_.size() && histories_[end].ID != request.before_history_item_id()) {
        ++end;
      }
      found = end < histories_.size();
    }
    if (found) {
      PageCut cut = detailPage(histories_, all, last_persisted_, end, page_size);
      items.assign(histories_.begin() + static_cast<std::ptrdiff_t>(cut.start),
                   histories_.begin() + static_cast<std::ptrdiff_t>(cut.end));
      page.set_has_more(cut.start > 0);
      page.set_older_saved(cut.older_saved);
      if (!items.empty()) page.set_next_before_history_item_id(items.front().ID);
    }
    refs = HistoryRefs(histories_);
    fingerprints = FingerprintMap(histories_, all);
    revision = update_revision_;
  }
  if (!found) {
    page.set_error_message(
        fmt::format("the session has no item {}", request.before_history_item_id()));
  }
  networking::StepHistoryUpdate snapshot = historyUpdateIntent(
      facts.workflow_id, request.history_id(), std::move(refs), std::move(items), revision);
  base::Result<pubsub::v1::StepHistoryUpdateIntent> converted = snapshot.Proto();
  if (!converted) {
    Print(fmt::format("Failed to build the session detail page: {}", converted.error().message()));
    return;
  }
  *page.mutable_snapshot() = *std::move(converted);

  pubsub::v1::ChannelMessage message;
  *message.mutable_workflow_session_detail_page_intent() = std::move(page);
  base::Result<void> sent = publisher_.PublishMessage(target.subject, std::move(message));
  if (!sent) {
    Print(
        fmt::format("Failed to send WorkflowSessionDetailPageIntent: {}", sent.error().message()));
    return;
  }
  if (request.action() == pubsub::v1::WORKFLOW_SESSION_DETAIL_ACTION_OPEN && stale_) {
    markHistoryItemsSent(std::move(fingerprints));
    stale_ = false;
  }
}

// --- Search ---

void Transcript::HandleSessionSearchRequest(
    const std::string& requester_id,
    const pubsub::v1::WorkflowSessionSearchRequestIntent& request) {
  if (requester_id.empty() || request.request_id().empty() ||
      request.query().size() > kMaxSearchQueryBytes || !view_.Connected()) {
    return;
  }
  SessionFacts facts = view_.Facts();
  if (facts.history_id.empty()) return;
  bool matched = false;
  {
    std::shared_lock lock(mu_);
    matched = matchesRecentMessages(histories_, request.query());
  }
  pubsub::v1::ChannelMessage message;
  auto* result = message.mutable_workflow_session_search_result_intent();
  result->set_target_channel_user_id(requester_id);
  result->set_request_id(request.request_id());
  result->set_history_id(facts.history_id);
  result->set_matched(matched);
  base::Result<void> sent = publisher_.PublishMessage(view_.AccountSubject(), std::move(message));
  if (!sent) {
    Print(fmt::format("Failed to send WorkflowSessionSearchResultIntent: {}",
                      sent.error().message()));
  }
}

// --- Media ---

entities::Ref<entities::MultimodalContent> Transcript::StoreSessionMedia(
    const base::Context& ctx, const entities::Ref<entities::MultimodalContent>& content) {
  if (content == nullptr || !store_media_) return content;
  const std::string history_id = view_.Facts().history_id;
  if (history_id.empty()) return content;
  return StoreInlineAttachments(
      ctx, content,
      [&](const base::Context& store_ctx, std::string_view filename, std::string_view mime_type,
          std::string_view bytes) {
        return store_media_(store_ctx, history_id, filename, mime_type, bytes);
      },
      [this](std::string_view line) {
        if (options_.log) {
          options_.log(line);
        } else {
          core::log::Warn(base::PrintableLine(line));
        }
      });
}

}  // namespace transcript
