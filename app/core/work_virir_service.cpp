#include "app/core/work_virir_service.h"

#include <utility>

#include "app/core/device_location_service.h"

namespace core {

WorkVirirService::WorkVirirService() = default;
WorkVirirService::~WorkVirirService() = default;

void WorkVirirService::answerDeviceLocation(
    const pubsub::v1::ClientActionIntent& intent, std::string asker,
    std::function<void(pubsub::v1::ClientActionResultIntent)> answer) {
  if (!location_ && makeDeviceLocationService) location_ = makeDeviceLocationService();
  if (!location_) {
    answer(LocationAnswer(intent.request_id(),
                          std::unexpected(DeviceLocationService::Failure{
                              DeviceLocationService::Failure::Kind::failed,
                              std::string(DeviceLocationService::kNoFixMessage)})));
    return;
  }
  if (asker.empty()) asker = "a Direri session";
  location_->locate(
      intent.get_device_location().reason(), std::move(asker), intent.request_id(),
      intent.reply_public_key(),
      [request_id = intent.request_id(), answer = std::move(answer)](
          DeviceLocationService::Result result) { answer(LocationAnswer(request_id, result)); });
}

}  // namespace core
