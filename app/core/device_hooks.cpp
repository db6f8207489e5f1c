#include "app/core/device_hooks.h"

#include <memory>
#include <utility>

#include "app/core/assistant_session_service.h"
#include "app/core/dependencies.h"
#include "app/core/device_registration_service.h"

namespace core {

void InstallDeviceHooks(SessionContext::Hooks& hooks, Dependencies& dependencies) {
  hooks.makeDeviceRegistrationService = [](Dependencies& d) {
    return std::make_shared<DeviceRegistrationService>(d);
  };
  hooks.makeAssistantSessionService = [](Dependencies& d) {
    return std::make_shared<AssistantSessionService>(d);
  };
  hooks.startLiveChannelServices = [previous = std::move(hooks.startLiveChannelServices),
                                    &dependencies] {
    if (previous) previous();
    auto* session = dependencies.sessionContext();
    if (session != nullptr && session->deviceRegistrationService() != nullptr) {
      session->deviceRegistrationService()->start();
    }
  };
  hooks.unregisterDevice = [&dependencies](std::function<void()> done) {
    auto* session = dependencies.sessionContext();
    if (session == nullptr || session->deviceRegistrationService() == nullptr) {
      done();
      return;
    }
    session->deviceRegistrationService()->unregister(std::move(done));
  };
}

}  // namespace core
