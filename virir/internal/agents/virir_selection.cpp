#include "virir/internal/agents/virir.h"

#include <string>
#include <utility>
#include <vector>

#include "virir/core/ulid/ulid.h"
#include "virir/internal/agents/model_choice.h"
#include "virir/internal/agents/selection_reader.h"

namespace agents {

namespace {

constexpr char kRoleUserMessage[] = "user";
constexpr char kRoleVirirMessage[] = "virir";

bool HasParts(const entities::Ref<entities::MultimodalContent>& content) {
  return content && !content->Parts.empty();
}

}  // namespace

// The number of correction turns after an unreadable selection reply.
constexpr int kSelectionRetryAttempts = 3;

entities::Ref<entities::LLMConversation> Virir::newConversation(
    entities::Ref<entities::LLMPrompt> prompt, entities::Ref<entities::LLMModel> model,
    std::string_view type) const {
  auto conversation = std::make_shared<entities::LLMConversation>();
  conversation->ID = core::ulid::Generate();
  conversation->Prompt = std::move(prompt);
  conversation->Model = std::move(model);
  conversation->Type = std::string(type);
  conversation->CreatedAt = Now().UnixSeconds();
  conversation->UpdatedAt = conversation->CreatedAt;
  return conversation;
}

void Virir::addConversationToHistory(const std::string& workflow_id, const std::string& step_id,
                                     const std::string& output_item_id,
                                     const std::string& history_id,
                                     const entities::LLMConversation& conversation) {
  auto intent = std::make_shared<entities::StepLLMConversationIntent>();
  intent->WorkflowID = workflow_id;
  intent->StepID = step_id;
  // The history item keeps its own copy: the turn goes on changing its conversation and
  // publishes each change with recordConversation.
  auto copy = std::make_shared<entities::LLMConversation>(conversation);
  if (copy->Prompt) copy->Prompt = std::make_shared<entities::LLMPrompt>(*copy->Prompt);
  intent->LLMConversation = std::move(copy);
  intent->OutputItemID = output_item_id;
  AddToHistories(entities::SessionHistoryItem{
      .ID = core::ulid::Generate(),
      .EventTime = Now(),
      .Type = std::string(entities::kItemLLMConversation),
      .Details = entities::SessionHistoryItemLLMConversation{intent, history_id}});
  SendHistoryUpdate(workflow_id, history_id);
}

void Virir::publishConversation(const entities::Workflow& workflow, const std::string& history_id,
                                const entities::LLMConversation& conversation) {
  recordConversation(conversation);
  SendHistoryUpdate(workflow.ID, history_id);
}

namespace {

// A copy of the conversation's response with the selection attached, marked as an XML reply.
entities::Ref<entities::LLMResponse> SelectionResponse(
    const entities::LLMResponse& response,
    const entities::ExpectedOutputSelectionMetadata& selection) {
  auto marked = std::make_shared<entities::LLMResponse>(response);
  auto metadata = response.Metadata
                      ? std::make_shared<entities::LLMResponseMetadata>(*response.Metadata)
                      : std::make_shared<entities::LLMResponseMetadata>();
  metadata->ResponseType = std::string(entities::kResponseTypeExpectedOutputSelection);
  metadata->ExpectedOutputSelectionMetadata =
      std::make_shared<entities::ExpectedOutputSelectionMetadata>(selection);
  marked->Metadata = std::move(metadata);
  marked->FormatType = std::string(entities::kFormatCode);
  marked->Language = "xml";
  return marked;
}

}  // namespace

// Records a selection turn, sends it and returns the conversation that answered; a failed send
// publishes the conversation's state and fails "failed to send prompt: %w".
base::Result<entities::Ref<entities::LLMConversation>> Virir::sendSelectionTurn(
    const base::Context& ctx, const entities::Workflow& workflow,
    const entities::WorkflowStep& step, const std::string& history_id,
    const entities::Ref<entities::LLMConversation>& conversation) {
  addConversationToHistory(workflow.ID, step.ID, "", history_id, *conversation);
  TurnResult sent = sendPromptWithPause(ctx, workflow, step, history_id, conversation);
  if (!sent.status) {
    SendHistoryUpdate(workflow.ID, history_id);
    return base::Wrap(sent.status, "failed to send prompt");
  }
  return sent.conversation ? sent.conversation : conversation;
}

base::Result<Virir::Selection> Virir::selectExpectedOutput(const base::Context& ctx,
                                                           const entities::Workflow& workflow,
                                                           const entities::WorkflowStep& step,
                                                           const std::string& selection_prompt,
                                                           const std::string& step_prompt,
                                                           const std::string& history_id) {
  entities::Ref<entities::MultimodalContent> input;
  if (auto stored = params_.Get(handlers::kParamStepMultimodalContent)) {
    if (const auto* value = std::any_cast<entities::MultimodalContent>(&*stored)) {
      input = std::make_shared<entities::MultimodalContent>(*value);
    } else if (const auto* ref =
                   std::any_cast<entities::Ref<entities::MultimodalContent>>(&*stored)) {
      input = *ref;
    }
    params_.Delete(handlers::kParamStepMultimodalContent);
  }

  auto prepared = prepareInputContent(ctx, input);
  if (!prepared) return std::unexpected(prepared.error());
  const std::string full_prompt = selection_prompt + prepared->text;
  const std::string full_step_prompt = step_prompt + prepared->text;

  if (step.ExpectedOutputs.size() == 1) {
    Selection only;
    only.selection.SelectedExpectedOutputID = step.ExpectedOutputs.front().ID;
    only.content = prepared->content;
    return only;
  }

  // A step without a usable model is reported to the step loop as an error, which ends the
  // session as a reported session error rather than a bare exit.
  auto model = GetModelParams(step, workflow, AvailableModels());
  if (!model) {
    return base::Fail("Failed to get model params: " + model.error().message());
  }

  auto prompt = std::make_shared<entities::LLMPrompt>();
  prompt->SystemPromptDocumentID = workflow.SystemPromptDocumentID;
  prompt->Prompt = full_prompt;
  prompt->FormatType = std::string(entities::kFormatMarkdown);
  prompt->MultimodalContent = prepared->content;
  auto conversation = newConversation(prompt, std::make_shared<entities::LLMModel>(*model),
                                      entities::kConversationTypeOutputSelection);
  auto sent = sendSelectionTurn(ctx, workflow, step, history_id, conversation);
  if (!sent) return std::unexpected(sent.error());
  entities::Ref<entities::LLMConversation> answered = *sent;

  appendUserMessage(full_step_prompt, std::string(entities::kFormatMarkdown), "",
                    prepared->content);
  updateCostsFromConversation(*answered);

  if (!answered->Response) return Selection{};

  auto read = ReadSelection(answered->Response->Response);
  auto updated = std::make_shared<entities::LLMConversation>(*answered);
  if (!read) {
    updated->Status = std::string(entities::kResponseStatusHandlerError);
    updated->ErrorMessage = read.error().message();
    publishConversation(workflow, history_id, *updated);
    auto retried = retryExpectedOutputSelection(ctx, workflow, step, history_id, *updated->Prompt,
                                                answered->Response->Response,
                                                read.error().message(), updated->Model);
    if (!retried) return std::unexpected(retried.error());
    return Selection{*retried, nullptr};
  }
  updated->Status = std::string(entities::kResponseStatusSuccess);
  updated->Response = SelectionResponse(*answered->Response, *read);
  publishConversation(workflow, history_id, *updated);
  return Selection{*read, nullptr};
}

base::Result<entities::ExpectedOutputSelectionMetadata> Virir::retryExpectedOutputSelection(
    const base::Context& ctx, const entities::Workflow& workflow,
    const entities::WorkflowStep& step, const std::string& history_id,
    const entities::LLMPrompt& failed_prompt, const std::string& failed_reply,
    const std::string& read_error, const entities::Ref<entities::LLMModel>& model) {
  appendVirirMessage(failed_reply, std::string(entities::kFormatCode), "xml", nullptr);
  std::string correction = "I got the error below while parsing your response\n\n" + read_error +
                           "\n\nPlease review your response and provide correct respons.";
  for (int attempt = 0; attempt < kSelectionRetryAttempts; ++attempt) {
    auto prompt = std::make_shared<entities::LLMPrompt>();
    prompt->SystemPromptDocumentID = failed_prompt.SystemPromptDocumentID;
    prompt->Prompt = correction;
    prompt->FormatType = std::string(entities::kFormatText);
    auto conversation =
        newConversation(prompt, model, entities::kConversationTypeOutputSelectionError);
    auto sent = sendSelectionTurn(ctx, workflow, step, history_id, conversation);
    if (!sent) return std::unexpected(sent.error());
    entities::Ref<entities::LLMConversation> answered = *sent;
    appendUserMessage(correction, std::string(entities::kFormatText), "", nullptr);
    updateCostsFromConversation(*answered);
    if (!answered->Response) continue;

    auto read = ReadSelection(answered->Response->Response);
    if (read) {
      auto updated = std::make_shared<entities::LLMConversation>(*answered);
      updated->Status = std::string(entities::kResponseStatusSuccess);
      updated->Response = SelectionResponse(*answered->Response, *read);
      publishConversation(workflow, history_id, *updated);
      return *read;
    }
    appendResponseToStepMessages(answered->Response);
    correction = "I got an another error below parsing the response\n\n" + read.error().message() +
                 "\n\nPlease review your response and provide correct response.";
  }
  return base::Fail("failed to retry expected output selection after 3 attempts");
}

// --- Step messages ---

void Virir::appendStepMessage(std::string role, const std::string& text,
                              entities::LLMChatFormatType format, const std::string& language,
                              const entities::Ref<entities::MultimodalContent>& content,
                              const entities::LLMResponse* openai_source) {
  if (text.empty() && !HasParts(content)) return;
  entities::ChatMessage message;
  message.Role = std::move(role);
  message.CreatedAt = Now();
  message.Content = text;
  message.FormatType = std::move(format);
  message.Language = language;
  if (content) message.MultimodalContent = entities::MultimodalContent::Clone(content.get());
  if (openai_source != nullptr && !openai_source->OpenAIOutputItems.empty()) {
    message.OpenAIOutputItems = openai_source->OpenAIOutputItems;
    message.OpenAIModel = openai_source->OpenAIModel;
  }
  std::lock_guard lock(step_messages_mu_);
  step_messages_.push_back(std::move(message));
}

void Virir::appendUserMessage(const std::string& text, entities::LLMChatFormatType format,
                              const std::string& language,
                              const entities::Ref<entities::MultimodalContent>& content) {
  appendStepMessage(kRoleUserMessage, text, std::move(format), language, content, nullptr);
}

void Virir::appendVirirMessage(const std::string& text, entities::LLMChatFormatType format,
                               const std::string& language,
                               const entities::Ref<entities::MultimodalContent>& content) {
  appendStepMessage(kRoleVirirMessage, text, std::move(format), language, content, nullptr);
}

void Virir::appendResponseToStepMessages(const entities::Ref<entities::LLMResponse>& response) {
  if (!response) return;
  entities::LLMChatFormatType format = response->FormatType;
  if (format.empty() || format == entities::kFormatUnspecified) {
    format = std::string(entities::kFormatCode);
  }
  std::string language = response->Language;
  if (language.empty() && format == entities::kFormatCode) language = "xml";
  appendStepMessage(kRoleVirirMessage, response->Response, std::move(format), language,
                    response->MultimodalContent, response.get());
}

}  // namespace agents
