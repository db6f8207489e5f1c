#include "virir/internal/agents/virir.h"

#include <cstdio>
#include <utility>

#include "base/go_format.h"
#include "base/text.h"
#include "pubsub/v1/pubsub_types.pb.h"
#include "pubsub/v1/session_message_types.pb.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/agents/handlers/terminal_line_editor.h"
#include "virir/internal/agents/llms/models.h"
#include "virir/internal/config/config.h"
#include "virir/internal/entities/serializers/pubsub.h"
#include "virir/internal/networking/manager.h"
#include "virir/internal/networking/session_notifications.h"
#include "virir/internal/networking/websocket_connection.h"
#include "virir/internal/networking/websocket_service.h"
#include "virir/internal/networking/zeru/histories_service.h"
#include "virir/internal/networking/zeru/session_media.h"

namespace agents {

namespace {

bool IsFullViewer(const entities::WorkflowChannelUser& user) {
  return user.IsApp() && !user.SessionSummaries &&
         user.Status != entities::ChannelUserStatus::kAway &&
         user.Status != entities::ChannelUserStatus::kOffline;
}

bool IsAwayOrOffline(const entities::WorkflowChannelUser& user) {
  return user.Status == entities::ChannelUserStatus::kAway ||
         user.Status == entities::ChannelUserStatus::kOffline;
}

}  // namespace

struct Virir::Presence {
  std::mutex mu;  // presenceMu: a leaf
  std::vector<entities::WorkflowChannelUser> users;
  std::map<std::string, base::Clock::TimePoint, std::less<>> viewers;
};

// --- Construction ---

std::unique_ptr<Virir> New(networking::Manager& manager, entities::WorkflowChannelUser channel_user,
                           entities::WorkflowChannelUser workstation_user,
                           std::string workstation_id, repositories::Session repository_session,
                           AgentOptions options) {
  return std::make_unique<Virir>(manager, std::move(channel_user), std::move(workstation_user),
                                 std::move(workstation_id), std::move(repository_session),
                                 std::move(options));
}

Virir::Virir(networking::Manager& manager, entities::WorkflowChannelUser channel_user,
             entities::WorkflowChannelUser workstation_user, std::string workstation_id,
             repositories::Session repository_session, AgentOptions options)
    : manager_(manager),
      options_(std::move(options)),
      ctx_(options_.context.value_or(base::Context())),
      channel_user_(std::move(channel_user)),
      workstation_user_(std::move(workstation_user)),
      workstation_id_(std::move(workstation_id)),
      repository_session_(std::move(repository_session)),
      incoming_(std::make_shared<handlers::IncomingQueue>()),
      user_message_arrived_(std::make_shared<handlers::WakeSignal>()),
      background_completion_arrived_(std::make_shared<handlers::WakeSignal>()),
      output_handler_(outputs::NewRegistry()),
      presence_(std::make_unique<Presence>()),
      tasks_(ctx_) {
  history_id_ = channel_user_.HistoryID;
  networking::WebSocketService& service = manager_.GetWebSocketService();
  publisher_ = std::make_unique<transcript::ChannelPublisher>(
      service,
      [this] {
        std::shared_lock lock(mu_);
        return ws_conn_;
      },
      channel_user_);
  transcript::UpsertFunc upsert = [&histories = manager_.GetHistoriesService()](
                                      const base::Context& ctx,
                                      const zeru::UpsertHistoryParams& params) {
    return histories.UpsertHistory(ctx, params);
  };
  transcript::SessionMediaFunc store_media =
      [&media = manager_.GetSessionMedia()](const base::Context& ctx, std::string_view history_id,
                                            std::string_view filename, std::string_view mime_type,
                                            std::string_view bytes) {
        return media.Store(ctx, history_id, filename, mime_type,
                           std::make_shared<const std::string>(bytes));
      };
  transcript_ = std::make_unique<transcript::Transcript>(
      ctx_, *this, *publisher_, std::move(upsert), std::move(store_media),
      transcript::TranscriptOptions{.print = options_.print, .log = {}});
  live_channel_ = std::make_unique<ServiceLiveChannel>(service);
  handler_ = handlers::NewHandler(
      &service, incoming_, channel_user_, *this,
      handlers::HandlerOptions{
          .context = ctx_,
          .print = options_.print,
          .exit = options_.exit,
          .publisher = nullptr,
          .usage_summary =
              [](const auto& snapshot) { return subscriptionusage::Summary(&snapshot); },
          .now = {},
          .new_id = {}});
}

Virir::~Virir() {
  // The live connection's tasks call into the handler and the transcript: end them first.
  live_connection_.reset();
  tasks_.Cancel();
  tasks_.Wait();
}

// --- Small helpers ---

void Virir::Print(std::string_view line) const {
  while (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (options_.print) {
    options_.print(line);
    return;
  }
  base::WriteOutputLine(stdout, line);
}

entities::Time Virir::Now() const { return entities::Time::Now(); }

pubsub::v1::WorkflowChannelUser Virir::Sender() const {
  pubsub::v1::WorkflowChannelUser from;
  from.set_id(channel_user_.ID);
  from.set_name(channel_user_.Name);
  from.set_device_type(static_cast<pubsub::v1::DeviceType>(channel_user_.DeviceType));
  return from;
}

// --- Configuration ---

void Virir::SetSessionParam(std::string key, std::any value) {
  params_.Set(std::move(key), std::move(value));
}

void Virir::SetLLMManager(std::shared_ptr<llms::LLMManager> manager) {
  std::unique_lock lock(mu_);
  llm_manager_ = std::move(manager);
}

void Virir::ConfigureSubscriptionUsage(const config::Config& config) {
  subscriptionusage::Options options;
  options.CodexPath = config.CodexCLIPath;
  options.ClaudePath = config.ClaudeCLIPath;
  options.AntigravityPath = config.AntigravityCLIPath;
  options.WorkstationID = workstation_id_;
  options.WorkstationName =
      workstation_user_.Name.empty() ? std::string("This computer") : workstation_user_.Name;
  options.APIKeys = {
      {"elevenlabs", config.ElevenLabsAPIKey},
      {"deepseek", config.DeepSeekAPIKey},
      {"openrouter", config.OpenRouterAPIKey},
      {"openrouter_management", config.OpenRouterManagementKey},
      {"openai", config.OpenAIAPIKey},
      {"anthropic", config.AnthropicAPIKey},
      {"gemini", config.GeminiAPIKey},
      {"grok", config.GrokAPIKey},
      {"groq", config.GroqAPIKey},
  };
  auto collector = std::make_unique<subscriptionusage::Collector>(std::move(options));
  std::unique_lock lock(mu_);
  subscription_usage_ = std::move(collector);
}

std::optional<entities::SubscriptionUsageArtifact> Virir::ReadSubscriptionUsage(
    const base::Context& ctx) {
  subscriptionusage::Collector* collector = nullptr;
  {
    std::shared_lock lock(mu_);
    collector = subscription_usage_.get();
  }
  if (collector == nullptr) return std::nullopt;
  auto snapshot = collector->Read(ctx);
  if (!snapshot) return std::nullopt;
  return *snapshot;
}

void Virir::ConfigureHarnesses(std::vector<harnesses::Harness> harnesses) {
  std::unique_lock lock(mu_);
  harnesses_ = std::move(harnesses);
}

std::vector<harnesses::Harness> Virir::Harnesses() const {
  std::shared_lock lock(mu_);
  return harnesses_;
}

void Virir::SetDudoZuzuAPIKey(std::string key) {
  std::unique_lock lock(mu_);
  dudo_zuzu_api_key_ = std::move(key);
}

std::string Virir::DudoZuzuAPIKey() const {
  std::shared_lock lock(mu_);
  return dudo_zuzu_api_key_;
}

void Virir::SetWorkflowSessionMetadata(entities::WorkflowSessionMetadata metadata) {
  std::unique_lock lock(mu_);
  metadata_ = std::move(metadata);
}

voice::Responder& Virir::VoiceResponder() { return voice_responder_; }

void Virir::CloseLLMSessions() {
  std::shared_ptr<llms::LLMManager> manager;
  {
    std::shared_lock lock(mu_);
    manager = llm_manager_;
  }
  if (manager) manager->Close();
}

// --- Accessors ---

std::string Virir::GetCurrentHistoryId() {
  std::shared_lock lock(mu_);
  return history_id_;
}

std::string Virir::GetCurrentHistoryId() const {
  std::shared_lock lock(mu_);
  return history_id_;
}

std::int32_t Virir::GetHistoryKind() {
  std::shared_lock lock(mu_);
  return history_kind_;
}

handlers::VirirWorkflowStatus Virir::GetStatus() {
  std::shared_lock lock(mu_);
  return status_;
}

void Virir::SetStatus(handlers::VirirWorkflowStatus status) {
  {
    std::unique_lock lock(mu_);
    status_ = status;
  }
  transcript_->noteSummaryChange();
}

std::optional<entities::Workflow> Virir::GetCurrentWorkflow() {
  std::shared_lock lock(mu_);
  return current_workflow_;
}

void Virir::SetCurrentWorkflow(const entities::Workflow& workflow) {
  std::unique_lock lock(mu_);
  current_workflow_ = workflow;
}

std::string Virir::GetCurrentStepID() {
  std::shared_lock lock(mu_);
  return current_step_id_;
}

void Virir::SetCurrentStepID(const std::string& step_id) {
  std::unique_lock lock(mu_);
  current_step_id_ = step_id;
}

handlers::LiveConnection Virir::GetWSConnection() {
  std::shared_lock lock(mu_);
  return {ws_conn_, ws_subject_};
}

std::optional<std::any> Virir::GetSessionParam(std::string_view key) { return params_.Get(key); }

std::optional<entities::WorkflowSessionMetadata> Virir::GetWorkflowSessionMetadata() {
  std::shared_lock lock(mu_);
  return metadata_;
}

std::vector<entities::Model> Virir::AvailableModels() const {
  std::shared_lock lock(mu_);
  return available_models_;
}

// --- llms::LLMSessionInfo ---

std::string Virir::GetLLMWorkingDirectory() const {
  if (!repository_session_) return "";
  return repository_session_.ActiveRepoPath();
}

std::vector<entities::ChatMessage> Virir::GetSessionStepMessages() const {
  std::lock_guard lock(step_messages_mu_);
  return step_messages_;
}

void Virir::AppendSessionStepMessages(std::vector<entities::ChatMessage> messages) {
  std::lock_guard lock(step_messages_mu_);
  for (auto& message : messages) step_messages_.push_back(std::move(message));
}

base::Result<void> Virir::RegisterTemporaryPath(std::string_view path) {
  if (!repository_session_) return base::Fail("no repository session");
  return repository_session_.RegisterTemporaryPath(path);
}

// --- History (the transcript keeps it) ---

void Virir::AddToHistories(entities::SessionHistoryItem item) {
  transcript_->AddToHistories(std::move(item));
}

std::vector<entities::SessionHistoryItem> Virir::GetHistories() {
  return transcript_->GetHistories();
}

std::optional<entities::SessionHistoryItem> Virir::FindHistoryByTypeAndStep(
    std::string_view type, std::string_view workflow_id, std::string_view step_id) {
  return transcript_->FindHistoryByTypeAndStep(type, workflow_id, step_id);
}

std::string Virir::SetToolHistoryOutputIntent(const std::string& workflow_id,
                                              const std::string& step_id,
                                              const std::string& tool_name,
                                              const std::string& short_summary,
                                              const entities::StepToolOutputIntent& output) {
  return transcript_->SetToolHistoryOutputIntent(
      workflow_id, step_id, tool_name, short_summary,
      std::make_shared<entities::StepToolOutputIntent>(output));
}

bool Virir::SetUserInputAnswer(const std::string& item_id,
                               entities::Ref<entities::StepUserFeedbackIntent> answer) {
  return transcript_->SetUserInputAnswer(item_id, std::move(answer));
}

void Virir::SendHistoryUpdate(const std::string& workflow_id, const std::string& history_id) {
  transcript_->SendHistoryUpdate(workflow_id, history_id);
}

base::Result<void> Virir::PersistHistory(const base::Context& ctx, bool final) {
  return transcript_->PersistHistory(ctx, final);
}

void Virir::HandleSessionDetailRequest(
    const std::string& sender_id, const pubsub::v1::WorkflowSessionDetailRequestIntent& request) {
  transcript_->HandleSessionDetailRequest(sender_id, &request);
}

void Virir::HandleSessionSearchRequest(
    const std::string& sender_id, const pubsub::v1::WorkflowSessionSearchRequestIntent& request) {
  transcript_->HandleSessionSearchRequest(sender_id, request);
}

entities::Ref<entities::MultimodalContent> Virir::StoreSessionMedia(
    const base::Context& ctx, entities::Ref<entities::MultimodalContent> content) {
  return transcript_->StoreSessionMedia(ctx, content);
}

void Virir::AnswerRollCall(const pubsub::v1::WorkflowChannelUser& sender) {
  transcript_->AnswerRollCall(&sender);
}

// --- Operations of features this session lacks ---

void Virir::ApplyVoiceResponseGenerationResult(
    const pubsub::v1::VoiceResponseGenerationResultIntent&) {}

void Virir::CloseLiveScene(const pubsub::v1::LiveSceneCloseIntent&) {}

void Virir::DispatchSessionPin(const pubsub::v1::SessionPinIntent& intent) {
  if (intent.history_id() != GetCurrentHistoryId()) return;
  {
    std::unique_lock lock(mu_);
    pinned_ = intent.pinned();
  }
  transcript_->noteSummaryChange();
}

void Virir::DispatchSessionVoiceStreaming(const pubsub::v1::SessionVoiceStreamingIntent&) {}

base::Result<std::string> Virir::TransformVoiceInputDraft(const base::Context&,
                                                          const entities::Workflow&,
                                                          const entities::WorkflowStep&,
                                                          const std::string&) {
  return base::Fail("voice input transforms are not available in this session");
}

std::function<void()> Virir::WaitForStepInput(const base::Context&, const entities::WorkflowStep&) {
  return {};
}

// --- Presence ---

void Virir::addChannelUser(bool resume, const entities::WorkflowChannelUser& member) {
  bool became_full_viewer = false;
  {
    std::lock_guard lock(presence_->mu);
    auto it = std::find_if(presence_->users.begin(), presence_->users.end(),
                           [&](const auto& user) { return user.ID == member.ID; });
    bool now_full = IsFullViewer(member);
    became_full_viewer = now_full && (it == presence_->users.end() || !IsFullViewer(*it));
    if (it == presence_->users.end()) {
      presence_->users.push_back(member);
    } else {
      *it = member;
    }
    if (IsAwayOrOffline(member)) {
      if (auto viewer = presence_->viewers.find(member.ID); viewer != presence_->viewers.end()) {
        presence_->viewers.erase(viewer);
      }
    }
  }
  if (became_full_viewer && resume) {
    tasks_.Start([this](const base::Context&) { transcript_->resumeHistoryUpdates(); });
  }
}

void Virir::AddChannelUser(const entities::WorkflowChannelUser& member) {
  addChannelUser(true, member);
}

void Virir::RegisterChannelUser(const pubsub::v1::WorkflowChannelUser& user) {
  addChannelUser(false, serializers::ChannelUserFromProto(&user));
}

void Virir::RemoveChannelUser(const std::string& member_id) {
  std::lock_guard lock(presence_->mu);
  std::erase_if(presence_->users, [&](const auto& user) { return user.ID == member_id; });
  if (auto viewer = presence_->viewers.find(member_id); viewer != presence_->viewers.end()) {
    presence_->viewers.erase(viewer);
  }
}

void Virir::SessionLeft(const entities::WorkflowChannelUser& member) {
  RemoveChannelUser(member.ID);
}

std::vector<entities::WorkflowChannelUser> Virir::GetChannelUsers() {
  std::lock_guard lock(presence_->mu);
  return presence_->users;
}

void Virir::clearChannelUsers() {
  std::lock_guard lock(presence_->mu);
  presence_->users.clear();
}

void Virir::OpenSessionViewer(std::string_view member_id) {
  auto expiry = ctx_.clock().Now() + kSessionViewerLease;
  std::lock_guard lock(presence_->mu);
  presence_->viewers.insert_or_assign(std::string(member_id), expiry);
}

void Virir::CloseSessionViewer(std::string_view member_id) {
  std::lock_guard lock(presence_->mu);
  if (auto viewer = presence_->viewers.find(member_id); viewer != presence_->viewers.end()) {
    presence_->viewers.erase(viewer);
  }
}

std::pair<std::string, bool> Virir::sessionContentSubject() {
  bool has_viewers = false;
  bool session_subject_suffices = false;
  {
    auto now = ctx_.clock().Now();
    std::lock_guard lock(presence_->mu);
    bool any_viewer = false;
    bool all_session_subject = true;
    for (auto it = presence_->viewers.begin(); it != presence_->viewers.end();) {
      if (it->second <= now) {
        it = presence_->viewers.erase(it);
        continue;
      }
      any_viewer = true;
      bool capable = std::any_of(presence_->users.begin(), presence_->users.end(),
                                 [&](auto& u) { return u.ID == it->first && u.SessionSubject; });
      if (!capable) all_session_subject = false;
      ++it;
    }
    bool full_viewer = std::any_of(presence_->users.begin(), presence_->users.end(), IsFullViewer);
    has_viewers = full_viewer || any_viewer;
    session_subject_suffices = !full_viewer && any_viewer && all_session_subject;
  }
  std::string history_id = GetCurrentHistoryId();
  if (session_subject_suffices && !history_id.empty()) {
    if (auto subject = manager_.GetSessionSubject(history_id)) return {*subject, true};
  }
  std::shared_lock lock(mu_);
  return {ws_subject_, has_viewers};
}

transcript::ContentSubject Virir::SessionContentSubject() {
  auto [subject, needed] = sessionContentSubject();
  return {std::move(subject), needed};
}

bool Virir::Connected() const {
  std::shared_lock lock(mu_);
  return ws_conn_ != nullptr;
}

std::string Virir::AccountSubject() const {
  std::shared_lock lock(mu_);
  return ws_subject_;
}

transcript::SessionFacts Virir::Facts() const {
  transcript::SessionFacts facts;
  {
    std::shared_lock lock(mu_);
    facts.workflow_running = current_workflow_.has_value();
    if (current_workflow_) {
      facts.workflow_id = current_workflow_->ID;
      facts.workflow_title = current_workflow_->Title;
      facts.workflow_icon_media_id = current_workflow_->IconImageMediaID;
    }
    facts.history_id = history_id_;
    facts.kind = history_kind_;
    if (metadata_) facts.metadata = std::make_shared<entities::WorkflowSessionMetadata>(*metadata_);
    facts.pinned = pinned_;
    facts.current_step_id = current_step_id_;
  }
  if (auto origin = params_.GetAs<entities::ForkOrigin>("fork_origin")) {
    facts.fork_origin = std::make_shared<entities::ForkOrigin>(*origin);
  }
  facts.workstation_id = workstation_user_.ID.empty() ? workstation_id_ : workstation_user_.ID;
  facts.agent_user_name = channel_user_.Name;
  return facts;
}

transcript::SideState Virir::UpdateSideState() const {
  transcript::SideState side;
  side.compaction = compactionAvailability();
  side.queued_user_messages = queuedUserMessagesSnapshot();
  side.model_overrides = sessionModelOverridesSnapshot();
  side.background_tool_item_ids = backgroundToolItemIDsSnapshot();
  return side;
}

base::Result<void> Virir::SendAttendanceRequest(const base::Context& ctx) {
  auto live = GetWSConnection();
  if (!live) return base::Fail("no websocket connection available");
  pubsub::v1::WorkflowChannelUser from = Sender();
  from.set_status(static_cast<pubsub::v1::ChannelUserStatus>(channel_user_.Status));
  if (auto sent = manager_.GetWebSocketService().SendAttendanceRequestIntent(ctx, *live.connection,
                                                                             live.subject, from);
      !sent) {
    return std::unexpected(sent.error().Wrap("failed to send AttendanceRequestIntent"));
  }
  return {};
}

base::Result<void> Virir::refreshChannelUsers(const base::Context& ctx) {
  clearChannelUsers();
  if (auto sent = SendAttendanceRequest(ctx); !sent) {
    return std::unexpected(sent.error().Wrap("failed to refresh channel users"));
  }
  return {};
}

std::string Virir::NotifySession(const base::Context& ctx,
                                 pubsub::v1::SessionNotification notification) {
  std::optional<entities::Workflow> workflow = GetCurrentWorkflow();
  std::string history_id = GetCurrentHistoryId();
  pubsub::v1::SessionRef* session = notification.mutable_session();
  session->set_kind(pubsub::v1::VirirSessionKind(transcript::kWorkflowKind));
  session->set_history_id(history_id);
  if (workflow) session->set_workflow_id(workflow->ID);
  notification.set_title(
      networking::SessionNotificationTitle(history_id, workflow ? workflow->Title : std::string()));
  pubsub::v1::WorkflowChannelUser from = Sender();
  auto live = GetWSConnection();
  return manager_.NotifySession(ctx, live.connection.get(), live.subject, &from, GetChannelUsers(),
                                notification);
}

void Virir::ResolveSessionNotification(const base::Context& ctx, const std::string& id) {
  if (id.empty()) return;
  std::optional<entities::Workflow> workflow = GetCurrentWorkflow();
  pubsub::v1::SessionRef session;
  session.set_kind(pubsub::v1::VirirSessionKind(transcript::kWorkflowKind));
  session.set_history_id(GetCurrentHistoryId());
  if (workflow) session.set_workflow_id(workflow->ID);
  pubsub::v1::WorkflowChannelUser from = Sender();
  auto live = GetWSConnection();
  manager_.ResolveSessionNotifications(ctx, live.connection.get(), live.subject, &from, session,
                                       GetChannelUsers(), {id});
}

void Virir::WaitForNotifications() { manager_.WaitForNotifications(); }

// --- Streaming ---

void Virir::SendToolStreamingUpdate(const std::string& workflow_id, const std::string& step_id,
                                    const std::string&, const std::string& output_type,
                                    const std::string&, const std::string& history_item_id,
                                    const std::string& output) {
  auto [subject, needed] = sessionContentSubject();
  auto live = GetWSConnection();
  if (!needed || !live) return;
  if (auto sent = manager_.GetWebSocketService().SendToolStreamingUpdateIntent(
          ctx_, *live.connection, subject, Sender(), workflow_id, step_id, history_item_id,
          output_type, output);
      !sent) {
    Print("Failed to send ToolStreamingUpdateIntent: " + sent.error().message());
  }
}

void Virir::SendLLMStreamingUpdate(const pubsub::v1::StepLLMStreamingIntent& intent) {
  auto [subject, needed] = sessionContentSubject();
  auto live = GetWSConnection();
  if (!needed || !live) return;
  if (auto sent = manager_.GetWebSocketService().SendLLMStreamingUpdateIntent(
          ctx_, *live.connection, subject, Sender(), intent);
      !sent) {
    Print("Failed to send LLMStreamingUpdateIntent: " + sent.error().message());
  }
}

StreamingCallbacks Virir::MakeStreamingDeltaCallback(std::string workflow_id, std::string step_id,
                                                     std::string conversation_id) {
  return agents::MakeStreamingDeltaCallback(
      ctx_, std::move(workflow_id), std::move(step_id), std::move(conversation_id),
      [this](const pubsub::v1::StepLLMStreamingIntent& intent) { SendLLMStreamingUpdate(intent); });
}

// --- Costs and models ---

void Virir::updateCostsFromConversation(const entities::LLMConversation& conversation) {
  auto added = costs_.Add(conversation);
  if (added) return;
  std::string workflow_id;
  std::string step_id;
  {
    std::shared_lock lock(mu_);
    if (current_workflow_) {
      workflow_id = current_workflow_->ID;
      step_id = current_step_id_;
    }
  }
  (void)SendErrorAndLeave(workflow_id, GetCurrentHistoryId(), step_id, added.error().message());
}

base::Result<void> Virir::loadAvailableModels(const base::Context& ctx) {
  std::shared_ptr<llms::LLMManager> manager;
  {
    std::shared_lock lock(mu_);
    manager = llm_manager_;
  }
  auto models = llms::LoadModels(ctx, manager_.GetModelsService(), manager.get());
  if (!models) return std::unexpected(models.error());
  std::unique_lock lock(mu_);
  available_models_ = std::move(*models);
  return {};
}

// --- Errors ---

void Virir::SendSessionErrorIntent(const std::string& workflow_id, const std::string& history_id,
                                   const std::string& message, const std::string& step_id) {
  auto live = GetWSConnection();
  if (!live) return;
  if (auto sent = manager_.GetWebSocketService().SendSessionErrorIntent(
          ctx_, *live.connection, live.subject, Sender(), workflow_id, history_id, message,
          step_id);
      !sent) {
    Print("Failed to send SessionErrorIntent: " + sent.error().message());
  }
}

base::Error Virir::SendErrorAndLeave(const std::string& workflow_id, const std::string& history_id,
                                     const std::string& step_id, const std::string& message) {
  auto error = std::make_shared<entities::SessionErrorIntent>();
  error->WorkflowID = workflow_id;
  error->HistoryId = history_id;
  error->ErrorMessage = message;
  error->StepID = step_id;
  AddToHistories(entities::SessionHistoryItem{
      .ID = core::ulid::Generate(),
      .EventTime = Now(),
      .Type = std::string(entities::kItemSessionError),
      .Details = entities::SessionHistoryItemSessionError{error, history_id}});
  SendHistoryUpdate(workflow_id, history_id);
  SendSessionErrorIntent(workflow_id, history_id, message, step_id);
  pubsub::v1::SessionNotification notification;
  notification.set_kind(pubsub::v1::SESSION_NOTIFICATION_KIND_SESSION_ERROR);
  notification.set_body(message);
  NotifySession(ctx_, std::move(notification));
  if (auto saved = PersistHistory(ctx_.WithTimeout(kErrorSaveLimit), true); !saved) {
    Print("Failed to persist errored history: " + saved.error().message());
  }
  return handler_->SendLeaveEventAndExit();
}

// --- Run ---

base::Result<void> Virir::connectWebSocket(const base::Context& ctx, handlers::LineEditor& editor,
                                           std::function<void()> cancel_run) {
  auto [scheme, host] = manager_.GetWebSocketEndpoint();
  LiveConnectionOptions options;
  options.scheme = scheme;
  options.host = host;
  options.user_id = manager_.GetUserID();
  options.channel_user = channel_user_;
  options.on_message = [this, &editor](const base::Context&, const pubsub::v1::ChannelEvent& event,
                                       const std::string&) {
    handler_->HandleWebSocketMessage(event, &editor);
  };
  options.on_ready = [this](const std::shared_ptr<networking::WebSocketConnection>& connection,
                            const std::string& subject) {
    {
      std::unique_lock lock(mu_);
      ws_conn_ = connection;
      ws_subject_ = subject;
    }
    if (auto sent = SendAttendanceRequest(ctx_); !sent) {
      Print("Failed to request attendance: " + sent.error().message());
    }
  };
  options.cancel_run = std::move(cancel_run);
  options.print = [this](std::string_view line) { Print(line); };
  live_connection_ = std::make_unique<LiveConnection>(*live_channel_, std::move(options));
  return live_connection_->Connect(ctx);
}

base::Result<void> Virir::Run(const base::Context& caller_ctx, const entities::Workflow& workflow) {
  auto [ctx, cancel] = caller_ctx.WithCancel();
  struct CancelAtEnd {
    std::function<void()> cancel;
    ~CancelAtEnd() { cancel(); }
  } cancel_at_end{cancel};

  if (auto loaded = loadAvailableModels(ctx); !loaded) return loaded;

  std::unique_ptr<handlers::LineEditor> own_editor;
  handlers::LineEditor* editor = options_.line_editor;
  if (editor == nullptr) {
    if (options_.payload_from_stdin) {
      own_editor = std::make_unique<handlers::NullLineEditor>();
    } else {
      auto opened =
          handlers::TerminalLineEditor::Open(0, handlers::TerminalLineEditor::kSessionPrompt);
      if (!opened) return std::unexpected(opened.error());
      own_editor = std::move(*opened);
    }
    editor = own_editor.get();
  }

  SetStatus(handlers::VirirWorkflowStatus::PendingStartWorkflow);
  if (auto connected = connectWebSocket(ctx, *editor, cancel); !connected) {
    Print("WebSocket connection failed: " + connected.error().message());
  }

  {
    base::TaskGroup tickers(ctx);
    base::Ticker poll(tickers, ctx, kStartPollInterval);
    base::Ticker roll_call(tickers, ctx, kStartRollCallInterval);

    {
      std::unique_lock lock(mu_);
      current_workflow_ = workflow;
      current_step_id_ = workflow.FirstStepID;
      history_id_ = channel_user_.HistoryID;
    }
    SetStatus(handlers::VirirWorkflowStatus::InProgress);

    while (true) {
      if (auto err = ctx.Err()) return std::unexpected(*err);
      if (roll_call.TryTake() &&
          GetStatus() == handlers::VirirWorkflowStatus::PendingStartWorkflow) {
        if (auto refreshed = refreshChannelUsers(ctx); !refreshed) {
          Print("Failed to refresh channel users: " + refreshed.error().message());
        }
      }
      if (GetStatus() == handlers::VirirWorkflowStatus::InProgress && GetCurrentWorkflow()) break;
      if (!poll.Wait(ctx)) return std::unexpected(*ctx.Err());
    }
    poll.Stop();
    roll_call.Stop();
  }

  auto start = std::make_shared<entities::StartingWorkflowIntent>();
  start->WorkflowID = workflow.ID;
  start->WorkStation = std::make_shared<entities::WorkflowChannelUser>(workstation_user_);
  start->Virir = std::make_shared<entities::WorkflowChannelUser>(channel_user_);
  if (auto origin = params_.GetAs<entities::ForkOrigin>("fork_origin")) {
    start->ForkOrigin = std::make_shared<entities::ForkOrigin>(*origin);
  }
  std::optional<entities::WorkflowSessionMetadata> metadata = GetWorkflowSessionMetadata();
  if (metadata) {
    start->SessionMetadata = std::make_shared<entities::WorkflowSessionMetadata>(*metadata);
  }
  start->Resumed = false;
  std::string history_id = GetCurrentHistoryId();
  AddToHistories(entities::SessionHistoryItem{
      .ID = core::ulid::Generate(),
      .EventTime = Now(),
      .Type = std::string(entities::kItemSessionStart),
      .Details = entities::SessionHistoryItemSessionStart{start, history_id}});
  if (auto live = GetWSConnection()) {
    if (auto sent = manager_.GetWebSocketService().SendStartingWorkflowIntent(
            ctx_, *live.connection, live.subject, channel_user_, workstation_user_, workflow.ID,
            start->ForkOrigin.get(), start->SessionMetadata.get(), start->Resumed);
        !sent) {
      Print("Failed to send StartingWorkflowIntent: " + sent.error().message());
    }
  }

  if (metadata && metadata->VoiceStreamingEnabled && !workflow.HasStreamingVoiceResponse()) {
    return std::unexpected(
        SendErrorAndLeave(workflow.ID, history_id, GetCurrentStepID(),
                          "workflow has no valid streaming voice response configuration"));
  }

  return handleChat(ctx, *editor);
}

base::Result<void> Virir::handleChat(const base::Context& ctx, handlers::LineEditor& editor) {
  const std::string history_id = GetCurrentHistoryId();
  while (true) {
    std::optional<entities::Workflow> workflow = GetCurrentWorkflow();
    std::string step_id = GetCurrentStepID();
    std::optional<entities::WorkflowStep> step;
    if (workflow) step = workflow->GetCurrentStep(step_id);
    if (!workflow || !step) {
      // Ended as a reported session error (saved, devices told) rather than a bare exit.
      Print("No current step");
      return std::unexpected(SendErrorAndLeave(workflow ? workflow->ID : std::string(), history_id,
                                               step_id, "No current step"));
    }

    PrepareVoiceInput(*workflow, *step);

    handlers::StepSections sections = handler_->HandleWorkflowWithWebSocketWithMarkdown(
        ctx, *workflow, editor, params_, &manager_.GetDocumentsService(), history_id);
    if (auto err = ctx.Err()) return std::unexpected(*err);

    if (aborted_) return std::unexpected(*aborted_);

    const std::string step_prompt = sections.tools + sections.input;
    const std::string selection_prompt =
        sections.tools + sections.expected_outputs + sections.input;
    auto selected =
        selectExpectedOutput(ctx, *workflow, *step, selection_prompt, step_prompt, history_id);
    if (!selected) {
      if (auto err = ctx.Err()) return std::unexpected(*err);
      Print("Error selecting expected output: " + selected.error().message());
      return std::unexpected(
          SendErrorAndLeave(workflow->ID, history_id, step->ID,
                            "Error selecting expected output: " + selected.error().message()));
    }
    params_.Set("_selected_expected_output_id", selected->selection.SelectedExpectedOutputID);
    params_.Delete(handlers::kParamStepUserInputSource);
    params_.Delete(handlers::kParamStepVoiceInputText);

    entities::WorkflowStepOutputV2 outcome;
    auto processed = processExpectedOutput(ctx, history_id, *workflow, *step, outcome.NextStepID,
                                           selected->selection, step_prompt, selected->content);
    if (!processed) {
      if (auto err = ctx.Err()) return std::unexpected(*err);
      Print("Error processing expected output: " + processed.error().message());
      return std::unexpected(
          SendErrorAndLeave(workflow->ID, history_id, step->ID,
                            "Error processing expected output: " + processed.error().message()));
    }
    if (aborted_) return std::unexpected(*aborted_);
    outcome.CreatedAt = Now();

    params_.Delete("_selected_expected_output_id");
    SetCurrentStepID(outcome.NextStepID);
    {
      std::lock_guard lock(step_messages_mu_);
      step_messages_.clear();
    }
    setActiveOutputItem(std::nullopt);

    const bool is_final = outcome.NextStepID == workflow->FinalStepID;
    auto completed = std::make_shared<entities::StepCompletedIntent>();
    completed->WorkflowID = workflow->ID;
    completed->StepID = step->ID;
    completed->HistoryId = history_id;
    completed->IsFinal = is_final;
    completed->NextStepId = outcome.NextStepID;
    AddToHistories(entities::SessionHistoryItem{
        .ID = core::ulid::Generate(),
        .EventTime = Now(),
        .Type = std::string(entities::kItemStepCompleted),
        .Details = entities::SessionHistoryItemStepCompleted{completed, history_id}});
    SendHistoryUpdate(workflow->ID, history_id);

    if (is_final) {
      voice_responder_.Wait();
      if (auto saved = PersistHistory(ctx, true); !saved) {
        Print("Error persisting history: " + saved.error().message());
        return std::unexpected(
            SendErrorAndLeave(workflow->ID, history_id, step->ID,
                              "Error persisting history: " + saved.error().message()));
      }
      pubsub::v1::SessionNotification notification;
      notification.set_kind(pubsub::v1::SESSION_NOTIFICATION_KIND_SESSION_COMPLETED);
      notification.set_body(channel_user_.Name + " completed " + workflow->Title);
      NotifySession(ctx, std::move(notification));
      {
        std::unique_lock lock(mu_);
        status_ = handlers::VirirWorkflowStatus::PendingStartWorkflow;
        history_id_.clear();
        current_workflow_.reset();
      }
      clearSessionModelOverrides();
      transcript_->ResetHistories({}, {}, 0);
      costs_.Reset();
      params_.Clear();
      return std::unexpected(handler_->SendLeaveEventAndExit());
    }
    if (outcome.NextStepID == kUnavailableStep) {
      Print("Next step is unavailable");
      return std::unexpected(
          SendErrorAndLeave(workflow->ID, history_id, step->ID, "Next step is unavailable"));
    }
  }
}

}  // namespace agents
