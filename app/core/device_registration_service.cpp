#include "app/core/device_registration_service.h"

#include <fstream>
#include <utility>

#include "app/core/app_context.h"
#include "app/core/app_environment.h"
#include "app/core/dependencies.h"
#include "app/core/grpc_api_client.h"
#include "app/core/live_channel.h"
#include "app/core/session_context.h"
#include "app/core/session_notification_preferences.h"
#include "app/core/theme_preferences.h"
#include "app/core/user_service.h"
#include "app/core/workstation_service.h"
#include "schemas/rules/devices/registration.h"
#include "schemas/rules/live/subjects.h"

namespace core {

namespace {

// "24.04" → 24, 4, 0; what is not a number counts as 0.
void ParseVersion(std::string_view text, int& major, int& minor, int& patch) {
  int* parts[] = {&major, &minor, &patch};
  std::size_t index = 0;
  for (auto* part : parts) *part = 0;
  for (char c : text) {
    if (c == '.') {
      if (++index == 3) return;
    } else if (c >= '0' && c <= '9') {
      if (*parts[index] < 100'000'000) *parts[index] = *parts[index] * 10 + (c - '0');
    } else {
      return;
    }
  }
}

services::CallOptions OptionsFor(const services::Client& client, const base::Context& ctx) {
  auto options = client.default_call_options();
  options.context =
      options.timeout ? ctx : ctx.WithTimeout(DeviceRegistrationService::kCallTimeout);
  return options;
}

}  // namespace

DeviceRegistrationService::Machine DeviceRegistrationService::Machine::Current() {
  Machine machine;
  machine.appVersion = BundleInfo::Main().String("CFBundleShortVersionString").value_or("");
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    if (!line.starts_with("VERSION_ID=")) continue;
    std::string_view value = std::string_view(line).substr(11);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
      value = value.substr(1, value.size() - 2);
    }
    ParseVersion(value, machine.osMajor, machine.osMinor, machine.osPatch);
    break;
  }
  return machine;
}

DeviceRegistrationService::DeviceRegistrationService(Dependencies& dependencies)
    : DeviceRegistrationService(dependencies, Options()) {}

DeviceRegistrationService::DeviceRegistrationService(Dependencies& dependencies, Options options)
    : dependencies_(dependencies),
      options_(std::move(options)),
      machine_(options_.machine ? *options_.machine : Machine::Current()),
      alive_(std::make_shared<bool>(true)),
      background_(dependencies.main, dependencies.context) {
  if (options_.theme == nullptr) options_.theme = &ThemePreferences::shared();
  if (options_.notificationPreferences == nullptr) {
    options_.notificationPreferences = &SessionNotificationPreferences::shared();
  }
}

DeviceRegistrationService::~DeviceRegistrationService() {
  *alive_ = false;
  if (debounce_ != 0) dependencies_.scheduler.Cancel(debounce_);
}

std::optional<DeviceRegistrationService::Session> DeviceRegistrationService::session() const {
  if (options_.session) return options_.session();
  auto* context = dependencies_.sessionContext();
  if (context == nullptr) return std::nullopt;
  Session session;
  session.grpcClient = context->grpcClient();
  session.websocketClient = context->websocketClient();
  session.userService = context->userService();
  return session;
}

void DeviceRegistrationService::start() {
  if (!subscriptions_.empty()) return;
  const auto current = session();
  if (!current || current->websocketClient == nullptr) return;
  std::weak_ptr<bool> alive = alive_;
  // Repeated equal values are dropped; each change to connected registers (the current value
  // counts as a change).
  auto last = std::make_shared<std::optional<bool>>();
  subscriptions_.push_back(current->websocketClient->channelConnectionPipeline.Subscribe(
      [this, alive, last](const bool& connected) {
        if (alive.expired() || *last == connected) return;
        *last = connected;
        if (connected) registerNow();
      }));
  subscriptions_.push_back(options_.theme->subscribeChanges([this, alive] {
    if (!alive.expired()) themeChanged();
  }));
}

void DeviceRegistrationService::themeChanged() {
  auto& scheduler = dependencies_.scheduler;
  if (debounce_ != 0) scheduler.Cancel(debounce_);
  std::weak_ptr<bool> alive = alive_;
  debounce_ = scheduler.After(kThemeDebounce, [this, alive] {
    if (alive.expired()) return;
    debounce_ = 0;
    registerNow();
  });
}

void DeviceRegistrationService::registerNow(std::function<void()> done) {
  std::weak_ptr<bool> alive = alive_;
  enqueue([this, alive, done = std::move(done)](std::function<void()> over) mutable {
    performRegistration([this, alive, over = std::move(over), done = std::move(done)]() mutable {
      // The chain moves on at once; the workstation reload only holds up this caller.
      over();
      if (alive.expired()) return;
      const auto current = session();
      if (current && current->workstationService != nullptr) {
        current->workstationService->refresh([alive, done = std::move(done)] {
          if (done) done();
        });
      } else if (done) {
        done();
      }
    });
  });
}

void DeviceRegistrationService::unregister(std::function<void()> done) {
  enqueue([this, done = std::move(done)](std::function<void()> over) mutable {
    performUnregister([over = std::move(over), done = std::move(done)] {
      over();
      if (done) done();
    });
  });
}

void DeviceRegistrationService::enqueue(Job job) {
  queue_.push_back(std::move(job));
  if (!running_) runNext();
}

void DeviceRegistrationService::runNext() {
  if (queue_.empty()) {
    running_ = false;
    return;
  }
  running_ = true;
  auto job = std::move(queue_.front());
  queue_.pop_front();
  std::weak_ptr<bool> alive = alive_;
  job([this, alive] {
    if (alive.expired()) return;
    // The next run starts after the current main-thread work.
    background_.Later([this] { runNext(); });
  });
}

std::optional<devices::v1::RegisterDeviceRequest> DeviceRegistrationService::makeRequest(
    const Session& session) const {
  if (session.websocketClient == nullptr) return std::nullopt;
  rules::devices::MacRegistration mac;
  mac.installation_id = session.websocketClient->channelUser.id;
  mac.name = session.websocketClient->channelUser.username;
  mac.app_version = machine_.appVersion;
  mac.os_major = machine_.osMajor;
  mac.os_minor = machine_.osMinor;
  mac.os_patch = machine_.osPatch;
  mac.accent = options_.theme->workstationAccent().toProto();
  return rules::devices::MacRegistrationRequest(mac);
}

void DeviceRegistrationService::performRegistration(std::function<void()> over) {
  const auto current = session();
  if (!current || current->grpcClient == nullptr || current->websocketClient == nullptr ||
      current->userService == nullptr || !current->userService->me() ||
      current->userService->me()->id.empty()) {
    over();
    return;
  }
  auto request = makeRequest(*current);
  const std::string user_id = current->userService->me()->id;
  auto* grpc = current->grpcClient;
  std::string host = grpc->baseURL.value_or("");

  const devices::v1::RegisterDeviceRequest* last = nullptr;
  if (lastRegistration_ && lastRegistration_->host == host) last = &lastRegistration_->request;
  const auto plan = rules::devices::PlanRegistration(last, *request);
  if (!plan.register_device) {
    over();
    return;
  }
  auto subject = rules::live::AccountSubject(user_id);
  std::string account_subject = subject ? *subject : std::string();
  auto send = [this, grpc, host = std::move(host), request = std::move(*request),
               account_subject = std::move(account_subject), over = std::move(over)]() mutable {
    sendRegistration(grpc, std::move(host), std::move(request), std::move(account_subject),
                     std::move(over));
  };
  if (plan.unregister_first) {
    unregisterDevice(grpc, *plan.unregister_first, std::move(send));
  } else {
    send();
  }
}

void DeviceRegistrationService::sendRegistration(GrpcAPIv1Client* grpc, std::string host,
                                                 devices::v1::RegisterDeviceRequest request,
                                                 std::string account_subject,
                                                 std::function<void()> over) {
  const auto* client = &grpc->devicesClient;
  background_.Run(
      [client, request](const base::Context& ctx) {
        return client->Call<devices::v1::RegisterDeviceResponse>("RegisterDevice", request,
                                                                 OptionsFor(*client, ctx));
      },
      [this, host = std::move(host), request, account_subject = std::move(account_subject),
       over = std::move(over)](services::CallResult<devices::v1::RegisterDeviceResponse> result) {
        const auto current = session();
        auto* grpc = current ? current->grpcClient : nullptr;
        if (!result.status.ok()) {
          if (grpc != nullptr) grpc->mapError(result.status, "devicesClient.registerDevice");
          over();
          return;
        }
        lastRegistration_ = LastRegistration{host, request};
        if (current && current->websocketClient != nullptr && !account_subject.empty()) {
          current->websocketClient->sendWorkstationsChanged(account_subject);
        }
        const auto& device = result.response.device();
        options_.notificationPreferences->adoptServerPreferences(device.notification_preferences(),
                                                                 device.installation_id(), grpc);
        over();
      });
}

void DeviceRegistrationService::unregisterDevice(GrpcAPIv1Client* grpc, std::string installation_id,
                                                 std::function<void()> then) {
  const auto* client = &grpc->devicesClient;
  devices::v1::UnregisterDeviceRequest request;
  request.set_installation_id(std::move(installation_id));
  background_.Run(
      [client, request](const base::Context& ctx) {
        return client->Call<devices::v1::UnregisterDeviceResponse>("UnregisterDevice", request,
                                                                   OptionsFor(*client, ctx));
      },
      [this,
       then = std::move(then)](services::CallResult<devices::v1::UnregisterDeviceResponse> result) {
        if (!result.status.ok()) {
          const auto current = session();
          if (current && current->grpcClient != nullptr) {
            current->grpcClient->mapError(result.status, "devicesClient.unregisterDevice");
          }
        }
        then();
      });
}

void DeviceRegistrationService::performUnregister(std::function<void()> over) {
  auto finish = [this, over = std::move(over)] {
    lastRegistration_.reset();
    options_.notificationPreferences->reset();
    over();
  };
  const auto current = session();
  if (!current || current->grpcClient == nullptr || current->websocketClient == nullptr) {
    finish();
    return;
  }
  unregisterDevice(current->grpcClient, current->websocketClient->channelUser.id,
                   std::move(finish));
}

}  // namespace core
