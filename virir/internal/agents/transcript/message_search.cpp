#include "virir/internal/agents/transcript/message_search.h"

#include "base/text.h"
#include "virir/internal/entities/conversation.h"
#include "virir/internal/utils/textutil/search.h"

namespace transcript {
namespace {

void AddContentTexts(std::vector<std::string_view>& parts,
                     const entities::MultimodalContent* content) {
  if (content == nullptr) return;
  for (const auto& part : content->Parts) {
    if (part != nullptr) parts.push_back(part->Text);
  }
}

void AppendConversation(std::vector<std::string>& texts,
                        const entities::SessionHistoryItemLLMConversation* item) {
  if (item == nullptr || item->LLMConversationIntent == nullptr) return;
  const auto& conversation = item->LLMConversationIntent->LLMConversation;
  if (conversation == nullptr || conversation->Response == nullptr) return;
  std::vector<std::string_view> parts{conversation->Response->Response};
  AddContentTexts(parts, conversation->Response->MultimodalContent.get());
  appendText(texts, parts);
}

}  // namespace

void appendText(std::vector<std::string>& texts, const std::vector<std::string_view>& parts) {
  std::string joined;
  bool any = false;
  for (std::string_view part : parts) {
    if (base::IsBlank(part)) continue;
    if (any) joined += '\n';
    joined += part;
    any = true;
  }
  if (any) texts.push_back(std::move(joined));
}

void appendMessageTexts(std::vector<std::string>& texts,
                        const std::vector<entities::SessionHistoryItem>& items) {
  for (const auto& item : items) {
    const auto& details = item.Details;
    if (const auto* conversation =
            std::get_if<entities::SessionHistoryItemLLMConversation>(&details)) {
      AppendConversation(texts, conversation);
    } else if (const auto* group =
                   std::get_if<entities::SessionHistoryItemLLMConversationGroup>(&details)) {
      for (const auto& member : group->Conversations) AppendConversation(texts, member.get());
    } else if (const auto* input = std::get_if<entities::SessionHistoryItemUserInput>(&details)) {
      if (input->NeedInputIntent != nullptr) {
        std::vector<std::string_view> parts;
        AddContentTexts(parts, input->NeedInputIntent->MultimodalContent.get());
        appendText(texts, parts);
      }
      if (input->InputIntent != nullptr) {
        std::vector<std::string_view> parts{input->InputIntent->Feedback};
        AddContentTexts(parts, input->InputIntent->MultimodalContent.get());
        appendText(texts, parts);
      }
    } else if (const auto* message =
                   std::get_if<entities::SessionHistoryItemUserMessage>(&details)) {
      if (message->MessageIntent != nullptr) {
        std::vector<std::string_view> parts{message->MessageIntent->Text};
        AddContentTexts(parts, message->MessageIntent->MultimodalContent.get());
        appendText(texts, parts);
      }
    } else if (const auto* activity =
                   std::get_if<entities::SessionHistoryItemActivityGroup>(&details)) {
      appendMessageTexts(texts, activity->Items);
    }
  }
}

bool matchesRecentMessages(const std::vector<entities::SessionHistoryItem>& items,
                           std::string_view query) {
  const std::vector<std::string> terms = textutil::SearchTerms(query);
  if (terms.empty()) return false;
  std::vector<std::string> texts;
  appendMessageTexts(texts, items);
  std::size_t tried = 0;
  for (auto it = texts.rbegin(); it != texts.rend() && tried < kSearchedMessageTexts;
       ++it, ++tried) {
    if (textutil::MatchesSearchTerms(*it, terms)) return true;
  }
  return false;
}

}  // namespace transcript
