#pragma once

#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "virir/internal/entities/channel.h"
#include "virir/internal/networking/config.h"

// The manager's parts are declared here and defined in their own headers: a user includes the
// header of each client it calls (and the generated messages it reads).
namespace grpc {
class Channel;
}  // namespace grpc

namespace pubsub::v1 {
class SessionNotification;
class SessionRef;
class WorkflowChannelUser;
}  // namespace pubsub::v1

namespace zeru {
class AccessToken;
class AddonsService;
class ContentSealing;
class ConversationsService;
class DevicesService;
class DocumentsService;
class HistoriesService;
class MediaService;
class ModelsAdminService;
class ModelsService;
class NotificationsService;
class RoutinesService;
class SessionMedia;
class UsersService;
class WorkflowService;
}  // namespace zeru

namespace networking {

class SessionNotifications;
class WebSocketConnection;
class WebSocketService;

// The one object through which a direri-agent process reaches the server: the gRPC connection,
// the bearer token every call carries, one client per API, content sealing and session media.
// Made once per process and kept until it ends; every task may use it and its clients at once.
class Manager {
 public:
  // What the manager takes from outside besides the configuration; tests replace them.
  struct Dependencies {
    // The account's content keyring, asked of the desktop application
    // (zeru::ContentSealing::KeyringSource).
    std::function<base::Result<std::string>(const base::Context&)> request_keyring;
    std::shared_ptr<const base::Clock> clock = base::Clock::Real();
    // Where the failures of session notifications are written, one line each; the agent's
    // diagnostic log on standard error when empty.
    std::function<void(std::string_view line)> log;
  };

  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;
  // Waits for the notification tasks still running (each ends within 15 seconds).
  ~Manager();

  WebSocketService& GetWebSocketService() const { return *websocket_; }
  zeru::DocumentsService& GetDocumentsService() const { return *documents_; }
  zeru::ModelsService& GetModelsService() const { return *models_; }
  zeru::ModelsAdminService& GetModelsAdminService() const { return *models_admin_; }
  zeru::ContentSealing& GetContentSealing() const { return *content_sealing_; }
  zeru::HistoriesService& GetHistoriesService() const { return *histories_; }
  zeru::ConversationsService& GetConversationsService() const { return *conversations_; }
  zeru::WorkflowService& GetWorkflowsService() const { return *workflows_; }
  zeru::MediaService& GetMediaService() const { return *media_; }
  zeru::SessionMedia& GetSessionMedia() const { return *session_media_; }
  zeru::UsersService& GetUsersService() const { return *users_; }
  zeru::DevicesService& GetDevicesService() const { return *devices_; }
  zeru::NotificationsService& GetNotificationsService() const { return *notifications_; }
  zeru::RoutinesService& GetRoutinesService() const { return *routines_; }
  zeru::AddonsService& GetAddonsService() const { return *addons_; }

  // Replaces the token every later call of every client carries.
  void SetAccessToken(std::string token);
  const std::shared_ptr<zeru::AccessToken>& AccessToken() const { return token_; }

  // Whether the signed-in user is an administrator (an empty answer counts as not).
  base::Result<bool> IsAdmin(const base::Context& ctx) const;

  // The live channel's scheme and host, and the API's address, for this environment.
  std::pair<std::string, std::string> GetWebSocketEndpoint() const;
  std::string GetEndpoint() const;
  // "user.<user id>.workflows": the account subject of the live channel. Fails for a user id
  // that cannot be part of a subject (rules::live::AccountSubject).
  base::Result<std::string> GetChannelID() const;
  // "user.<user id>.session.<history id>"; fails for ids that cannot be part of a subject.
  base::Result<std::string> GetSessionSubject(std::string_view history_id) const;
  std::string GetUserID() const;

  const std::shared_ptr<grpc::Channel>& Connection() const { return conn_; }

  // --- Session notifications ---

  // Tells the user that the session needs attention, and returns the notification's new id at
  // once. Completes `notification` in place (a new ULID as id, terminal escape sequences removed
  // from title, subtitle and body, the agent's channel-user id, the creation time), publishes it
  // on `subject` when a connection is given, and, unless an online device other than an agent
  // views the session, starts a push in a task of its own: with fixed phrases instead of the
  // session's texts when the session is sealed or its sealing cannot be found out. Failures are
  // only written to the log. `connection` and `agent` may be null.
  std::string NotifySession(const base::Context& ctx, WebSocketConnection* connection,
                            const std::string& subject,
                            const pubsub::v1::WorkflowChannelUser* agent,
                            const std::vector<entities::WorkflowChannelUser>& channel_users,
                            pubsub::v1::SessionNotification& notification);

  // Withdraws notifications that no longer apply, on the live channel (when a connection is
  // given) and through the notifications service in a task of its own. Does nothing without
  // ids. Failures are only written to the log.
  void ResolveSessionNotifications(const base::Context& ctx, WebSocketConnection* connection,
                                   const std::string& subject,
                                   const pubsub::v1::WorkflowChannelUser* agent,
                                   const pubsub::v1::SessionRef& session,
                                   const std::vector<entities::WorkflowChannelUser>& channel_users,
                                   const std::vector<std::string>& notification_ids);

  // Returns when every notification task started so far has ended. A task ends when its call
  // returns or 15 seconds (of the caller's clock) after it started, whichever is first.
  void WaitForNotifications();

 private:
  friend base::Result<std::unique_ptr<Manager>> NewManager(const Config& config,
                                                           Dependencies dependencies);
  Manager();

  std::shared_ptr<grpc::Channel> conn_;
  Config config_;
  std::shared_ptr<zeru::AccessToken> token_;
  mutable std::shared_mutex mu_;  // taken for reading while the getters read `config_`
  std::unique_ptr<zeru::WorkflowService> workflows_;
  std::unique_ptr<zeru::DocumentsService> documents_;
  std::unique_ptr<zeru::ModelsService> models_;
  std::unique_ptr<zeru::ModelsAdminService> models_admin_;
  std::unique_ptr<zeru::HistoriesService> histories_;
  std::shared_ptr<zeru::ContentSealing> content_sealing_;
  std::unique_ptr<zeru::ConversationsService> conversations_;
  std::shared_ptr<zeru::MediaService> media_;
  std::unique_ptr<zeru::SessionMedia> session_media_;
  std::unique_ptr<zeru::UsersService> users_;
  std::unique_ptr<zeru::DevicesService> devices_;
  std::unique_ptr<zeru::NotificationsService> notifications_;
  std::unique_ptr<zeru::RoutinesService> routines_;
  std::unique_ptr<zeru::AddonsService> addons_;
  // After the clients, so that it goes before them: its connections use the sealing above.
  std::unique_ptr<WebSocketService> websocket_;
  // Last, so that its tasks end first: they use the clients and the live channel above.
  std::unique_ptr<SessionNotifications> session_notifications_;
};

// Dials the connection and builds every client on it. Fails only when dialling fails; an
// unreachable server shows up in the first calls. Without a keyring source, the desktop
// application's credential channel is asked.
base::Result<std::unique_ptr<Manager>> NewManager(const Config& config,
                                                  Manager::Dependencies dependencies = {});

}  // namespace networking
