#include "virir/internal/networking/session_notifications.h"

#include <chrono>
#include <utility>

#include "pubsub/v1/pubsub_types.pb.h"
#include "schemas/rules/live/members.h"
#include "schemas/rules/live/notifications.h"
#include "schemas/rules/sealing/notification_sealing.h"
#include "virir/core/ulid/ulid.h"
#include "virir/internal/entities/time.h"
#include "virir/internal/networking/websocket_intents.h"
#include "virir/internal/networking/websocket_service.h"
#include "virir/internal/networking/zeru/content_sealing.h"
#include "virir/internal/networking/zeru/notifications_service.h"

namespace networking {

namespace {

namespace pv = pubsub::v1;

// How long a push or a resolve may take.
constexpr std::chrono::seconds kNotificationTaskLimit{15};

// What the notification rules read of a channel user: id, device type, status and the session
// it views.
std::vector<rules::live::KnownMember> Members(
    const std::vector<entities::WorkflowChannelUser>& channel_users) {
  std::vector<rules::live::KnownMember> members;
  members.reserve(channel_users.size());
  for (const entities::WorkflowChannelUser& user : channel_users) {
    rules::live::KnownMember member;
    member.id = user.ID;
    member.name = user.Name;
    member.device_type = static_cast<pv::DeviceType>(static_cast<int>(user.DeviceType));
    member.status = static_cast<pv::ChannelUserStatus>(static_cast<int>(user.Status));
    member.viewing_history_id = user.ViewingHistoryID;
    members.push_back(std::move(member));
  }
  return members;
}

// The intent's message from the agent, or from nobody when no agent is given.
pv::ChannelMessage FromAgent(const pv::WorkflowChannelUser* agent, pv::ChannelMessage message) {
  if (agent == nullptr) message.clear_from();
  return message;
}

const pv::WorkflowChannelUser& AgentOrNobody(const pv::WorkflowChannelUser* agent) {
  return agent != nullptr ? *agent : pv::WorkflowChannelUser::default_instance();
}

}  // namespace

std::string SessionNotificationTitleOf(std::string_view session_id,
                                       std::span<const std::string_view> parts) {
  return rules::live::NotificationTitle(parts, session_id);
}

pv::SessionNotification sealedSessionNotification(const pv::SessionNotification& notification) {
  return rules::live::SealedPushCopy(notification);
}

SessionNotifications::SessionNotifications(WebSocketService& websocket,
                                           zeru::ContentSealing* sealing,
                                           zeru::NotificationsService& notifications, Log log)
    : websocket_(websocket),
      sealing_(sealing),
      notifications_(notifications),
      log_(std::move(log)) {}

// Tasks under way are not cut short: the group's own cancellation comes only after the wait.
SessionNotifications::~SessionNotifications() { Wait(); }

void SessionNotifications::Wait() { tasks_.Wait(); }

void SessionNotifications::Start(const base::Context& ctx,
                                 std::function<void(const base::Context& task_ctx)> task) {
  // Detached from the caller's cancellation: a push already under way is not cut short.
  tasks_.Start(base::Context(ctx.shared_clock()).WithTimeout(kNotificationTaskLimit),
               std::move(task));
}

std::string SessionNotifications::Notify(
    const base::Context& ctx, WebSocketConnection* connection, const std::string& subject,
    const pv::WorkflowChannelUser* agent,
    const std::vector<entities::WorkflowChannelUser>& channel_users,
    pv::SessionNotification& notification) {
  notification = rules::live::PrepareNotification(std::move(notification), core::ulid::Generate(),
                                                  agent != nullptr ? agent->id() : "",
                                                  entities::Time::Now().ToTimestamp());
  const std::string id = notification.id();

  if (connection != nullptr) {
    pv::ChannelMessage message =
        FromAgent(agent, SessionNotificationMessage(AgentOrNobody(agent), notification));
    auto published =
        websocket_.publishChannelMessage(ctx, *connection, subject, std::move(message));
    if (!published) log_(rules::live::NotificationIntentFailed(published.error().message()));
  }

  const std::vector<rules::live::KnownMember> members = Members(channel_users);
  if (rules::live::SomeoneViewsSession(members, notification.session().history_id())) return id;

  std::vector<std::string> foreground = rules::live::ForegroundInstallationIds(members);
  Start(ctx,
        [this, notification, foreground = std::move(foreground)](const base::Context& task_ctx) {
          auto sealed = zeru::Sealed(sealing_, task_ctx, notification.session().history_id());
          const rules::sealing::SealingState state =
              !sealed   ? rules::sealing::SealingState::Unknown(sealed.error().message())
              : *sealed ? rules::sealing::SealingState::Sealed()
                        : rules::sealing::SealingState::Clear();
          const pv::SessionNotification push = rules::sealing::PushCarriesSealedTexts(state)
                                                   ? sealedSessionNotification(notification)
                                                   : notification;
          auto sent = notifications_.Send(task_ctx, push, foreground);
          if (!sent) log_(rules::live::NotificationPushFailed(sent.error().message()));
        });
  return id;
}

void SessionNotifications::Resolve(const base::Context& ctx, WebSocketConnection* connection,
                                   const std::string& subject, const pv::WorkflowChannelUser* agent,
                                   const pv::SessionRef& session,
                                   const std::vector<entities::WorkflowChannelUser>& channel_users,
                                   const std::vector<std::string>& notification_ids) {
  if (notification_ids.empty()) return;

  if (connection != nullptr) {
    pv::ChannelMessage message = FromAgent(
        agent, SessionNotificationResolvedMessage(AgentOrNobody(agent), session, notification_ids));
    auto published =
        websocket_.publishChannelMessage(ctx, *connection, subject, std::move(message));
    if (!published) log_(rules::live::ResolvedIntentFailed(published.error().message()));
  }

  std::vector<std::string> foreground =
      rules::live::ForegroundInstallationIds(Members(channel_users));
  Start(ctx, [this, session, notification_ids,
              foreground = std::move(foreground)](const base::Context& task_ctx) {
    auto resolved = notifications_.Resolve(task_ctx, session, notification_ids, foreground);
    if (!resolved) log_(rules::live::NotificationResolveFailed(resolved.error().message()));
  });
}

}  // namespace networking
