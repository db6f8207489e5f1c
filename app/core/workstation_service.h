#pragma once

#include <functional>

#include "devices/v1/devices_types.pb.h"

namespace core {

// A colour as the app keeps it: components from 0 to 1.
struct ThemeColor {
  double red = 0;
  double green = 0;
  double blue = 0;
  double alpha = 1;

  bool operator==(const ThemeColor&) const = default;
};

// This machine's accent in the account's workstation list, for the light and the dark
// appearance.
struct WorkstationAccent {
  ThemeColor light;
  ThemeColor dark;

  devices::v1::WorkstationAccent toProto() const;
  bool operator==(const WorkstationAccent&) const = default;
};

// The session's workstation service as device registration uses it. Main thread.
class WorkstationService {
 public:
  virtual ~WorkstationService() = default;
  // Reloads the account's devices for the workstation list; a reload asked for while one runs
  // waits for it. `done` runs on the main thread when the reload ended, whatever its outcome.
  virtual void refresh(std::function<void()> done) = 0;
};

}  // namespace core
