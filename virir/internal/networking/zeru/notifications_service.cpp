#include "virir/internal/networking/zeru/notifications_service.h"

#include <utility>

#include "notifications/v1/notifications_api.grpc.pb.h"
#include "virir/internal/networking/zeru/call.h"

namespace zeru {

namespace {

namespace nv = notifications::v1;

void AddAll(google::protobuf::RepeatedPtrField<std::string>& field,
            const std::vector<std::string>& values) {
  for (const std::string& value : values) field.Add(std::string(value));
}

}  // namespace

NotificationsService::NotificationsService(std::shared_ptr<grpc::ChannelInterface> channel,
                                           std::shared_ptr<AccessToken> token)
    : client_(services::MakeClient<nv::NotificationsAPI>(std::move(channel))),
      token_(std::move(token)) {}

base::Result<void> NotificationsService::Send(
    const base::Context& ctx, const pubsub::v1::SessionNotification& notification,
    const std::vector<std::string>& foreground_installation_ids) const {
  nv::SendSessionNotificationRequest request;
  *request.mutable_notification() = notification;
  AddAll(*request.mutable_foreground_installation_ids(), foreground_installation_ids);
  auto response = Call<nv::SendSessionNotificationResponse>(client_, "SendSessionNotification",
                                                            request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to send session notification");
  return {};
}

base::Result<void> NotificationsService::Resolve(
    const base::Context& ctx, const pubsub::v1::SessionRef& session,
    const std::vector<std::string>& notification_ids,
    const std::vector<std::string>& foreground_installation_ids) const {
  nv::ResolveSessionNotificationsRequest request;
  *request.mutable_session() = session;
  AddAll(*request.mutable_notification_ids(), notification_ids);
  AddAll(*request.mutable_foreground_installation_ids(), foreground_installation_ids);
  auto response = Call<nv::ResolveSessionNotificationsResponse>(
      client_, "ResolveSessionNotifications", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to resolve session notifications");
  return {};
}

base::Result<nv::ScheduleNotificationResponse> NotificationsService::Schedule(
    const base::Context& ctx, const nv::ScheduleNotificationRequest& request) const {
  auto response = Call<nv::ScheduleNotificationResponse>(client_, "ScheduleNotification", request,
                                                         ctx, *token_);
  if (!response) return base::Wrap(response, "failed to schedule notification");
  return response;
}

base::Result<std::vector<nv::ScheduledNotification>> NotificationsService::ListScheduled(
    const base::Context& ctx) const {
  const nv::ListScheduledNotificationsRequest request;
  auto response = Call<nv::ListScheduledNotificationsResponse>(
      client_, "ListScheduledNotifications", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to list scheduled notifications");
  return std::vector<nv::ScheduledNotification>(response->notifications().begin(),
                                                response->notifications().end());
}

base::Result<bool> NotificationsService::CancelScheduled(const base::Context& ctx,
                                                         const std::string& notification_id) const {
  nv::CancelScheduledNotificationRequest request;
  request.set_notification_id(notification_id);
  auto response = Call<nv::CancelScheduledNotificationResponse>(
      client_, "CancelScheduledNotification", request, ctx, *token_);
  if (!response) return base::Wrap(response, "failed to cancel scheduled notification");
  return response->canceled();
}

}  // namespace zeru
