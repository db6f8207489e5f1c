#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/task_group.h"
#include "virir/internal/entities/channel.h"

namespace pubsub::v1 {
class SessionNotification;
class SessionRef;
class WorkflowChannelUser;
}  // namespace pubsub::v1

namespace zeru {
class ContentSealing;
class NotificationsService;
}  // namespace zeru

// The notifications a session sends when it needs the user: their texts, and the part of the
// networking manager that publishes them on the live channel and pushes them.
namespace networking {

class WebSocketConnection;
class WebSocketService;

// The title from `parts` and the session id's tail: the id's last four characters (all of it
// when shorter) are added as the last part, every part is trimmed, empty parts are dropped and
// the rest are joined with " | ".
std::string SessionNotificationTitleOf(std::string_view session_id,
                                       std::span<const std::string_view> parts);

template <typename... Parts>
std::string SessionNotificationTitle(std::string_view session_id, const Parts&... parts) {
  const std::array<std::string_view, sizeof...(Parts)> list{std::string_view(parts)...};
  return SessionNotificationTitleOf(session_id, list);
}

// The copy a push carries when the session is sealed (or its sealing cannot be found out):
// title "Encrypted session" with the history id's tail, no subtitle, the fixed phrase of its
// kind as body; every other field unchanged.
pubsub::v1::SessionNotification sealedSessionNotification(
    const pubsub::v1::SessionNotification& notification);

// The networking manager's session notifications: each is published on the live channel in the
// caller's task and pushed (or resolved) through the notifications service in a task of its own.
// The tasks run under a context that keeps the caller's clock but not its cancellation, limited
// to 15 seconds. The destructor waits for them, without cutting them short.
class SessionNotifications {
 public:
  // Takes one failure line.
  using Log = std::function<void(std::string_view line)>;

  // The services must outlive this object; `sealing` may be null.
  SessionNotifications(WebSocketService& websocket, zeru::ContentSealing* sealing,
                       zeru::NotificationsService& notifications, Log log);
  ~SessionNotifications();

  SessionNotifications(const SessionNotifications&) = delete;
  SessionNotifications& operator=(const SessionNotifications&) = delete;

  // Manager::NotifySession.
  std::string Notify(const base::Context& ctx, WebSocketConnection* connection,
                     const std::string& subject, const pubsub::v1::WorkflowChannelUser* agent,
                     const std::vector<entities::WorkflowChannelUser>& channel_users,
                     pubsub::v1::SessionNotification& notification);

  // Manager::ResolveSessionNotifications.
  void Resolve(const base::Context& ctx, WebSocketConnection* connection,
               const std::string& subject, const pubsub::v1::WorkflowChannelUser* agent,
               const pubsub::v1::SessionRef& session,
               const std::vector<entities::WorkflowChannelUser>& channel_users,
               const std::vector<std::string>& notification_ids);

  // Returns when every task started so far has ended.
  void Wait();

 private:
  // Runs `task` in a task of its own with a context that keeps the caller's clock but not its
  // cancellation, limited to 15 seconds.
  void Start(const base::Context& ctx, std::function<void(const base::Context& task_ctx)> task);

  WebSocketService& websocket_;
  zeru::ContentSealing* sealing_;
  zeru::NotificationsService& notifications_;
  Log log_;
  // Last, so that its tasks end before anything they use goes.
  base::TaskGroup tasks_;
};

}  // namespace networking
