#include "virir/internal/agents/compaction_plan.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>
#include <variant>

#include "base/text.h"
#include "virir/internal/agents/llms/providers/errors.h"

namespace agents {

namespace {

// Lower-case phrases of providers' overflow errors.
constexpr std::array<std::string_view, 6> kOverflowPhrases = {
    "context length",  "context window", "too many tokens",
    "maximum context", "max context",    "token limit",
};

void Flatten(const std::vector<entities::SessionHistoryItem>& items,
             std::vector<entities::SessionHistoryItem>& out) {
  for (const entities::SessionHistoryItem& item : items) {
    if (const auto* group = std::get_if<entities::SessionHistoryItemActivityGroup>(&item.Details)) {
      Flatten(group->Items, out);
    } else {
      out.push_back(item);
    }
  }
}

bool IsAnsweredQuestion(const entities::SessionHistoryItem& item) {
  const auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&item.Details);
  return input != nullptr && input->InputIntent != nullptr;
}

void AddConversationID(const entities::SessionHistoryItemLLMConversation& details,
                       std::vector<std::string>& ids) {
  if (details.LLMConversationIntent && details.LLMConversationIntent->LLMConversation &&
      !details.LLMConversationIntent->LLMConversation->ID.empty()) {
    ids.push_back(details.LLMConversationIntent->LLMConversation->ID);
  }
}

bool SameMessage(const entities::ChatMessage& a, const entities::ChatMessage& b) {
  return a.Role == b.Role && a.CreatedAt == b.CreatedAt && a.Content == b.Content &&
         a.FormatType == b.FormatType && a.Language == b.Language &&
         a.MultimodalContent == b.MultimodalContent;
}

bool CompleteIn(std::vector<entities::SessionHistoryItem>& items, std::string_view item_id,
                const entities::Ref<entities::CompactionCompletedIntent>& completed) {
  for (entities::SessionHistoryItem& item : items) {
    if (auto* group = std::get_if<entities::SessionHistoryItemActivityGroup>(&item.Details)) {
      if (CompleteIn(group->Items, item_id, completed)) return true;
      continue;
    }
    if (item.ID != item_id) continue;
    const auto* compaction = std::get_if<entities::SessionHistoryItemCompaction>(&item.Details);
    if (compaction == nullptr) return false;
    // A new details record: copies handed out before keep theirs.
    entities::SessionHistoryItemCompaction done = *compaction;
    done.CompletedIntent = completed;
    item.Details = std::move(done);
    return true;
  }
  return false;
}

}  // namespace

std::uint64_t estimateMessageTokens(const entities::ChatMessage& message) {
  std::uint64_t tokens = (message.Content.size() + kBytesPerToken - 1) / kBytesPerToken;
  if (message.MultimodalContent) {
    for (const auto& part : message.MultimodalContent->Parts) {
      if (part && part->Attachment && part->Attachment->Kind == entities::ContentKind::kImage) {
        tokens += kImageTokenEstimate;
      }
    }
  }
  return tokens;
}

std::uint64_t estimateMessages(const std::vector<entities::ChatMessage>& messages) {
  std::uint64_t total = 0;
  for (const entities::ChatMessage& message : messages) total += estimateMessageTokens(message);
  return total;
}

std::uint64_t estimateMessagesAfter(const std::vector<entities::ChatMessage>& messages,
                                    const entities::Time& since) {
  std::uint64_t total = 0;
  for (const entities::ChatMessage& message : messages) {
    if (message.CreatedAt >= since) total += estimateMessageTokens(message);
  }
  return total;
}

std::vector<entities::SessionHistoryItem> flattenHistoryItems(
    const std::vector<entities::SessionHistoryItem>& items) {
  std::vector<entities::SessionHistoryItem> out;
  out.reserve(items.size());
  Flatten(items, out);
  return out;
}

std::string serializeMessagesForCompaction(const std::vector<entities::ChatMessage>& messages) {
  std::string text;
  for (const entities::ChatMessage& message : messages) {
    text += message.Role == "virir" ? "[Assistant]: " : "[User]: ";
    text += message.Content;
    text += "\n\n";
  }
  return std::string(base::TrimSpace(text));
}

bool historyItemContainsID(const entities::SessionHistoryItem& item, std::string_view id) {
  if (item.ID == id) return true;
  if (const auto* group = std::get_if<entities::SessionHistoryItemActivityGroup>(&item.Details)) {
    for (const entities::SessionHistoryItem& member : group->Items) {
      if (historyItemContainsID(member, id)) return true;
    }
  }
  return false;
}

bool isContextOverflowError(const base::Error& error) {
  if (error.Is(providers::ErrContextWindowExceeded)) return true;
  const std::string lowered = base::AsciiLower(error.message());
  for (std::string_view phrase : kOverflowPhrases) {
    if (lowered.find(phrase) != std::string::npos) return true;
  }
  return false;
}

base::Result<compactionPlan> planCompaction(std::vector<entities::ChatMessage> messages,
                                            const std::vector<entities::SessionHistoryItem>& items,
                                            std::string_view current_step_id,
                                            const entities::CompactionConfig& config) {
  const std::vector<entities::SessionHistoryItem> flat = flattenHistoryItems(items);

  // The window: after the step's newest start.
  std::size_t begin = 0;
  for (std::size_t i = flat.size(); i-- > 0;) {
    const auto* start = std::get_if<entities::SessionHistoryItemStepStart>(&flat[i].Details);
    if (start != nullptr && start->StepID == current_step_id) {
      begin = i + 1;
      break;
    }
  }
  // A completed compaction in it: from its first retained item on.
  for (std::size_t i = flat.size(); i-- > begin;) {
    const auto* compaction = std::get_if<entities::SessionHistoryItemCompaction>(&flat[i].Details);
    if (compaction == nullptr || !compaction->CompletedIntent ||
        compaction->CompletedIntent->Status != entities::CompactionStatus::kCompleted) {
      continue;
    }
    const std::string& first = compaction->CompletedIntent->FirstRetainedHistoryItemID;
    for (std::size_t j = begin; j < flat.size(); ++j) {
      if (flat[j].ID == first) {
        begin = j;
        break;
      }
    }
    break;
  }

  std::vector<std::size_t> answered;
  for (std::size_t i = begin; i < flat.size(); ++i) {
    if (IsAnsweredQuestion(flat[i])) answered.push_back(i);
  }
  if (answered.size() < 2) {
    return base::Fail(ErrNoCompletedTurnBeforeOpenTail,
                      std::string(ErrNoCompletedTurnBeforeOpenTail.name()));
  }

  // The kept tail: from the newest answered question back while the budget allows.
  std::size_t tail = answered.back();
  std::uint64_t estimate = estimateMessagesAfter(messages, flat[tail].EventTime);
  for (std::size_t k = answered.size() - 1; k-- > 0;) {
    if (estimate >= config.RetainedTailTokenCount) break;
    const std::uint64_t wider = estimateMessagesAfter(messages, flat[answered[k]].EventTime);
    if (wider > config.RetainedTailTokenCount) break;
    tail = answered[k];
    estimate = wider;
  }

  const entities::Time& tail_start = flat[tail].EventTime;
  std::size_t leading = 0;
  while (leading < messages.size() && messages[leading].CreatedAt < tail_start) ++leading;
  if (leading == 0) {
    return base::Fail(ErrNothingBeforeRetainedTurn,
                      std::string(ErrNothingBeforeRetainedTurn.name()));
  }

  compactionPlan plan;
  plan.tokensBefore = estimateMessages(messages);
  plan.firstRetainedHistoryID = flat[tail].ID;
  for (std::size_t i = tail; i < flat.size(); ++i) {
    plan.retainedHistoryIDs.push_back(flat[i].ID);
    if (const auto* conversation =
            std::get_if<entities::SessionHistoryItemLLMConversation>(&flat[i].Details)) {
      AddConversationID(*conversation, plan.retainedConversationIDs);
    } else if (const auto* group = std::get_if<entities::SessionHistoryItemLLMConversationGroup>(
                   &flat[i].Details)) {
      for (const auto& member : group->Conversations) {
        if (member) AddConversationID(*member, plan.retainedConversationIDs);
      }
    }
  }
  plan.retainedMessages.assign(std::make_move_iterator(messages.begin() + leading),
                               std::make_move_iterator(messages.end()));
  messages.resize(leading);
  plan.messagesToSummarize = std::move(messages);
  return plan;
}

void insertCompactionItem(std::vector<entities::SessionHistoryItem>& items,
                          entities::SessionHistoryItem item, std::string_view before_id) {
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (historyItemContainsID(*it, before_id)) {
      items.insert(it, std::move(item));
      return;
    }
  }
  items.push_back(std::move(item));
}

bool completeCompactionItem(std::vector<entities::SessionHistoryItem>& items,
                            std::string_view item_id,
                            entities::Ref<entities::CompactionCompletedIntent> completed) {
  return CompleteIn(items, item_id, completed);
}

base::Result<std::vector<entities::ChatMessage>> compactedStepMessages(
    const std::vector<entities::ChatMessage>& current, const compactionPlan& plan,
    entities::ChatMessage summary) {
  const std::size_t planned = plan.messagesToSummarize.size() + plan.retainedMessages.size();
  bool unchanged = current.size() >= planned;
  for (std::size_t i = 0; unchanged && i < planned; ++i) {
    const entities::ChatMessage& was =
        i < plan.messagesToSummarize.size()
            ? plan.messagesToSummarize[i]
            : plan.retainedMessages[i - plan.messagesToSummarize.size()];
    unchanged = SameMessage(current[i], was);
  }
  if (!unchanged) {
    return base::Fail(ErrStepMessagesChanged, std::string(ErrStepMessagesChanged.name()));
  }
  std::vector<entities::ChatMessage> compacted;
  compacted.reserve(1 + current.size() - plan.messagesToSummarize.size());
  compacted.push_back(std::move(summary));
  compacted.insert(compacted.end(), current.begin() + plan.messagesToSummarize.size(),
                   current.end());
  return compacted;
}

}  // namespace agents
