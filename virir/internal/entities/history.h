#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "virir/internal/entities/basics.h"
#include "virir/internal/entities/intents.h"
#include "virir/internal/entities/json.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/entities/workflow.h"

// What happened in a session: history items, each recording the intents that passed on the
// live channel, and the stored history they belong to.
namespace entities {

// The kind of an item; it always goes with the details record of that kind.
using SessionHistoryItemType = std::string;
inline constexpr std::string_view kItemSessionStart = "session_start";
inline constexpr std::string_view kItemStepStart = "step_start";
inline constexpr std::string_view kItemToolCall = "tool_call";
inline constexpr std::string_view kItemUserInput = "user_input";
inline constexpr std::string_view kItemUserMessage = "user_message";
inline constexpr std::string_view kItemLLMConversation = "llm_conversation";
inline constexpr std::string_view kItemLLMConversationGroup = "llm_conversation_group";
inline constexpr std::string_view kItemActivityGroup = "activity_group";
inline constexpr std::string_view kItemStepCompleted = "step_completed";
inline constexpr std::string_view kItemCompaction = "compaction";
inline constexpr std::string_view kItemSessionError = "session_error";
inline constexpr std::string_view kItemChatSummary = "chat_summary";

struct SessionHistoryItemSessionStart {
  Ref<entities::StartingWorkflowIntent> StartingWorkflowIntent;
  std::string HistoryId;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("starting_workflow_intent", s.StartingWorkflowIntent);
    v("history_id", s.HistoryId);
  }
};

struct SessionHistoryItemStepStart {
  std::string StepID;
  std::string WorkflowID;
  std::string HistoryId;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("step_id", s.StepID);
    v("workflow_id", s.WorkflowID);
    v("history_id", s.HistoryId);
  }
};

// How a tool call is shown.
struct SessionHistoryItemToolCallMetadata {
  std::string DisplayName;
  std::vector<std::string> Args;

  friend bool operator==(const SessionHistoryItemToolCallMetadata&,
                         const SessionHistoryItemToolCallMetadata&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("display_name", s.DisplayName);
    v("args", s.Args);
  }
};

struct SessionHistoryItemToolCall {
  Ref<StepToolStartIntent> StartIntent;
  Ref<StepToolOutputIntent> OutputIntent;
  std::string HistoryId;
  std::string ShortSummary;
  bool AutoExpand = false;
  Ref<SessionHistoryItemToolCallMetadata> Metadata;
  bool CancelRequested = false;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("start_intent", s.StartIntent);
    v("output_intent", s.OutputIntent);
    v("history_id", s.HistoryId);
    v("short_summary", s.ShortSummary);
    v("auto_expand", s.AutoExpand);
    v("metadata", s.Metadata, json::kOmitEmpty);
    v("cancel_requested", s.CancelRequested, json::kOmitEmpty);
  }
};

struct SessionHistoryItemUserInput {
  Ref<StepNeedUserFeedbackIntent> NeedInputIntent;
  Ref<StepUserFeedbackIntent> InputIntent;
  std::string HistoryId;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("need_input_intent", s.NeedInputIntent);
    v("input_intent", s.InputIntent);
    v("history_id", s.HistoryId);
  }
};

struct SessionHistoryItemUserMessage {
  Ref<WorkflowUserMessageIntent> MessageIntent;
  std::string HistoryId;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("message_intent", s.MessageIntent);
    v("history_id", s.HistoryId);
  }
};

struct SessionHistoryItemLLMConversation {
  Ref<StepLLMConversationIntent> LLMConversationIntent;
  std::string HistoryId;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("llm_conversation_intent", s.LLMConversationIntent);
    v("history_id", s.HistoryId);
  }
};

struct SessionHistoryItemLLMConversationGroup {
  std::vector<Ref<SessionHistoryItemLLMConversation>> Conversations;
  std::string HistoryId;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("conversations", s.Conversations);
    v("history_id", s.HistoryId);
  }
};

struct SessionHistoryItem;

struct SessionHistoryItemActivityGroup {
  std::vector<SessionHistoryItem> Items;  // groups may nest
  std::string HistoryId;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("items", s.Items);
    v("history_id", s.HistoryId);
  }
};

struct SessionHistoryItemStepCompleted {
  Ref<StepCompletedIntent> CompletedIntent;
  std::string HistoryId;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("completed_intent", s.CompletedIntent);
    v("history_id", s.HistoryId);
  }
};

struct SessionHistoryItemCompaction {
  Ref<CompactionStartIntent> StartIntent;
  Ref<CompactionCompletedIntent> CompletedIntent;
  std::string HistoryID;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("start_intent", s.StartIntent);
    v("completed_intent", s.CompletedIntent, json::kOmitEmpty);
    v("history_id", s.HistoryID);
  }
};

struct SessionHistoryItemSessionError {
  Ref<SessionErrorIntent> ErrorIntent;
  std::string HistoryId;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("error_intent", s.ErrorIntent);
    v("history_id", s.HistoryId);
  }
};

struct SessionHistoryItemChatSummary {
  std::string Summary;
  std::string ShortSummary;
  std::string HistoryId;

  friend bool operator==(const SessionHistoryItemChatSummary&,
                         const SessionHistoryItemChatSummary&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("summary", s.Summary);
    v("short_summary", s.ShortSummary);
    v("history_id", s.HistoryId);
  }
};

// The details of an item: one of the twelve records, or none (std::monostate). The family is
// closed: only these records can be details.
using SessionHistoryItemDetails =
    std::variant<std::monostate, SessionHistoryItemSessionStart, SessionHistoryItemStepStart,
                 SessionHistoryItemToolCall, SessionHistoryItemUserInput,
                 SessionHistoryItemUserMessage, SessionHistoryItemLLMConversation,
                 SessionHistoryItemLLMConversationGroup, SessionHistoryItemActivityGroup,
                 SessionHistoryItemStepCompleted, SessionHistoryItemCompaction,
                 SessionHistoryItemSessionError, SessionHistoryItemChatSummary>;

// The type text that goes with the details' kind; empty for none.
std::string_view ItemTypeOf(const SessionHistoryItemDetails& details);

struct SessionHistoryItem {
  std::string ID;  // a ULID
  Time EventTime;
  SessionHistoryItemType Type;
  SessionHistoryItemDetails Details;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("event_time", s.EventTime);
    v("type", s.Type);
    v("details", s.Details);
  }
};

// An item named without its details; a list of them gives the full order of a history.
struct SessionHistoryItemRef {
  std::string ID;
  Time EventTime;

  friend bool operator==(const SessionHistoryItemRef&, const SessionHistoryItemRef&) = default;
  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("event_time", s.EventTime);
  }
};

// A stored history (`Kind`: 1 a workflow session, 3 a direct coding thread).
struct HistoryItem {
  std::string ID;  // the history id
  std::string WorkflowID;
  std::string WorkflowTitle;
  std::string WorkflowIconMediaID;
  Time CreatedAt;
  Time UpdatedAt;
  std::uint64_t Revision = 0;
  Ref<entities::ForkOrigin> ForkOrigin;
  std::int32_t Kind = 0;
  Ref<entities::WorkflowSessionMetadata> WorkflowSessionMetadata;

  template <typename Self, typename V>
  static void Fields(Self& s, V& v) {
    v("id", s.ID);
    v("workflow_id", s.WorkflowID);
    v("workflow_title", s.WorkflowTitle);
    v("workflow_icon_media_id", s.WorkflowIconMediaID);
    v("created_at", s.CreatedAt);
    v("updated_at", s.UpdatedAt);
    v("revision", s.Revision);
    v("fork_origin", s.ForkOrigin, json::kOmitEmpty);
    v("kind", s.Kind);
    v("workflow_session_metadata", s.WorkflowSessionMetadata, json::kOmitEmpty);
  }
};

// The input of a history update: the full order, the items that changed, and the session state
// that goes with them.
struct StepHistoryUpdateIntent {
  std::string WorkflowID;
  std::vector<SessionHistoryItemRef> HistoryItemRefs;
  std::vector<SessionHistoryItem> HistoryItems;
  std::string HistoryID;
  std::uint64_t Revision = 0;
  Ref<entities::CompactionAvailability> CompactionAvailability;
  std::vector<WorkflowQueuedUserMessage> QueuedUserMessages;
  std::vector<SessionModelOverride> SessionModelOverrides;
  std::vector<std::string> BackgroundToolItemIDs;
};

// The JSON form of details: the record itself, or null for none. Details are never read back
// from JSON (their kind is not in the record); null reads as none.
base::Result<void> EncodeJson(std::string& out, int depth, const SessionHistoryItemDetails& value);
base::Result<void> DecodeJson(const json::Document& document, SessionHistoryItemDetails& value,
                              const std::string& path);
bool IsEmptyJson(const SessionHistoryItemDetails& value);

}  // namespace entities
