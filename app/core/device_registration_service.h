#pragma once

#include <functional>

namespace core {

class Dependencies;

// Registers this machine with the account's devices while the live channel is connected.
// Main thread.
class DeviceRegistrationService {
 public:
  explicit DeviceRegistrationService(Dependencies& dependencies);
  ~DeviceRegistrationService();

  void start();
  // Asks for a registration run (for example after the device name changed).
  void requestRegistration();
  void unregister(std::function<void()> done);

 private:
  Dependencies& dependencies_;
};

}  // namespace core
