#include "virir/internal/networking/manager.h"

#include <grpcpp/channel.h>

#include "schemas/rules/live/subjects.h"
#include "virir/core/log/standard.h"
#include "virir/internal/config/credentials.h"
#include "virir/internal/networking/dial.h"
#include "virir/internal/networking/environment.h"
#include "virir/internal/networking/session_notifications.h"
#include "virir/internal/networking/websocket_service.h"
#include "virir/internal/networking/zeru/access_token.h"
#include "virir/internal/networking/zeru/addons_service.h"
#include "virir/internal/networking/zeru/content_sealing.h"
#include "virir/internal/networking/zeru/conversations_service.h"
#include "virir/internal/networking/zeru/devices_service.h"
#include "virir/internal/networking/zeru/documents_service.h"
#include "virir/internal/networking/zeru/histories_service.h"
#include "virir/internal/networking/zeru/media_byte_cache.h"
#include "virir/internal/networking/zeru/media_service.h"
#include "virir/internal/networking/zeru/models_service.h"
#include "virir/internal/networking/zeru/notifications_service.h"
#include "virir/internal/networking/zeru/routines_service.h"
#include "virir/internal/networking/zeru/session_media.h"
#include "virir/internal/networking/zeru/users_service.h"
#include "virir/internal/networking/zeru/workflow_service.h"

namespace networking {

namespace {

// The media byte cache's bound: 150 MiB.
constexpr std::int64_t kMediaCacheBytes = 157'286'400;

base::Result<std::string> RequestKeyringFromApp(const base::Context& ctx) {
  auto keyring = config::RequestContentKeyring(ctx);
  if (!keyring) return std::unexpected(keyring.error());
  return std::string(keyring->begin(), keyring->end());
}

}  // namespace

base::Result<std::unique_ptr<Manager>> NewManager(const Config& config,
                                                  Manager::Dependencies dependencies) {
  auto conn = Dial(config);
  if (!conn) return std::unexpected(conn.error());

  std::unique_ptr<Manager> m(new Manager());
  m->conn_ = *conn;
  m->config_ = config;
  m->token_ = std::make_shared<zeru::AccessToken>(config.AccessToken);
  const auto& token = m->token_;
  const std::shared_ptr<grpc::ChannelInterface> channel = m->conn_;

  m->workflows_ = std::make_unique<zeru::WorkflowService>(channel, token);
  m->documents_ = std::make_unique<zeru::DocumentsService>(channel, token);
  m->models_ = std::make_unique<zeru::ModelsService>(channel, token);
  m->models_admin_ = std::make_unique<zeru::ModelsAdminService>(channel, token);
  m->histories_ = std::make_unique<zeru::HistoriesService>(channel, token);
  m->conversations_ = std::make_unique<zeru::ConversationsService>(channel, token);

  zeru::MediaService::Options media_options;
  if (!config.UseTLS) {
    // The local server hands out plain-http transfer addresses.
    media_options.urlPolicy = rules::media::UrlPolicy::kAllowPlainHttp;
  }
  m->media_ = std::make_shared<zeru::MediaService>(
      channel, token, std::make_shared<zeru::mediaByteCache>(kMediaCacheBytes), media_options);
  m->session_media_ = std::make_unique<zeru::SessionMedia>(m->media_, dependencies.clock);
  m->histories_->SetSessionMedia(m->session_media_.get());
  m->conversations_->SetSessionMedia(m->session_media_.get());

  m->users_ = std::make_unique<zeru::UsersService>(channel, token);
  m->content_sealing_ = std::make_shared<zeru::ContentSealing>(
      channel, token,
      dependencies.request_keyring ? dependencies.request_keyring : RequestKeyringFromApp,
      dependencies.clock);
  m->histories_->SetContentSealing(m->content_sealing_.get());
  m->conversations_->SetContentSealing(m->content_sealing_.get());

  m->devices_ = std::make_unique<zeru::DevicesService>(channel, token);
  m->notifications_ = std::make_unique<zeru::NotificationsService>(channel, token);
  m->routines_ = std::make_unique<zeru::RoutinesService>(channel, token);
  m->addons_ = std::make_unique<zeru::AddonsService>(channel, token);
  m->websocket_ = std::make_unique<WebSocketService>(channel, token, m->content_sealing_);
  m->session_notifications_ = std::make_unique<SessionNotifications>(
      *m->websocket_, m->content_sealing_.get(), *m->notifications_,
      dependencies.log ? std::move(dependencies.log)
                       : [](std::string_view line) { core::log::Print(line); });
  return m;
}

Manager::Manager() = default;

Manager::~Manager() { WaitForNotifications(); }

std::string Manager::NotifySession(const base::Context& ctx, WebSocketConnection* connection,
                                   const std::string& subject,
                                   const pubsub::v1::WorkflowChannelUser* agent,
                                   const std::vector<entities::WorkflowChannelUser>& channel_users,
                                   pubsub::v1::SessionNotification& notification) {
  return session_notifications_->Notify(ctx, connection, subject, agent, channel_users,
                                        notification);
}

void Manager::ResolveSessionNotifications(
    const base::Context& ctx, WebSocketConnection* connection, const std::string& subject,
    const pubsub::v1::WorkflowChannelUser* agent, const pubsub::v1::SessionRef& session,
    const std::vector<entities::WorkflowChannelUser>& channel_users,
    const std::vector<std::string>& notification_ids) {
  session_notifications_->Resolve(ctx, connection, subject, agent, session, channel_users,
                                  notification_ids);
}

void Manager::WaitForNotifications() {
  if (session_notifications_) session_notifications_->Wait();
}

void Manager::SetAccessToken(std::string token) { token_->Set(std::move(token)); }

base::Result<bool> Manager::IsAdmin(const base::Context& ctx) const {
  auto account = users_->GetWebAccount(ctx);
  if (!account) return std::unexpected(account.error());
  return account->is_admin();
}

std::pair<std::string, std::string> Manager::GetWebSocketEndpoint() const {
  std::shared_lock lock(mu_);
  const Addresses& addresses = AddressesFor(config_.Environment);
  return {std::string(addresses.WebSocketScheme), std::string(addresses.WebSocketHost)};
}

std::string Manager::GetEndpoint() const {
  std::shared_lock lock(mu_);
  return std::string(AddressesFor(config_.Environment).Endpoint);
}

base::Result<std::string> Manager::GetChannelID() const {
  std::shared_lock lock(mu_);
  return rules::live::AccountSubject(config_.UserID);
}

base::Result<std::string> Manager::GetSessionSubject(std::string_view history_id) const {
  std::shared_lock lock(mu_);
  return rules::live::SessionSubject(config_.UserID, history_id);
}

std::string Manager::GetUserID() const {
  std::shared_lock lock(mu_);
  return config_.UserID;
}

}  // namespace networking
