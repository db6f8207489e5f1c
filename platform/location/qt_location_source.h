#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/location/location_source.h"

class QObject;
class QThread;

namespace platform::location {

// The machine's position through Qt Positioning: the system's default source (GeoClue2 on
// Linux), or a named position plugin with its parameters (the "nmea" plugin reads NMEA
// sentences from "nmea.source": "socket://host:port", a serial port or a file). The Qt source
// lives on a thread of its own with its own event loop, so callers need no Qt event loop; a
// QCoreApplication must exist.
//
// Qt 6.4 has no permission query: authorization is notDetermined until RequestAuthorization,
// which opens the source: authorized when a source exists, denied when none does; a source
// that later reports an access error turns it to denied.
class QtLocationSource final : public LocationSource {
 public:
  struct Options {
    // The position plugin; empty for the system's default source.
    std::string plugin;
    std::map<std::string, std::string> parameters;
  };

  explicit QtLocationSource(Options options = {});
  ~QtLocationSource() override;

  QtLocationSource(const QtLocationSource&) = delete;
  QtLocationSource& operator=(const QtLocationSource&) = delete;

  Authorization authorization() const override;
  void RequestAuthorization(std::function<void()> decided) override;
  void RequestLocation(std::function<void(std::optional<Fix>)> done) override;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::unique_ptr<QThread> thread_;
  QObject* context_ = nullptr;  // lives on thread_
};

}  // namespace platform::location
