#pragma once

// Holding off idle sleep through the login manager (logind over the system D-Bus): an inhibitor
// lock lasts as long as its descriptor stays open, so a process that keeps it open until it
// exits keeps the computer awake for its whole life.

#include <chrono>
#include <string>

#include "base/error.h"
#include "base/posix/unique_fd.h"

namespace platform::keepawake {

// How long the login manager has to answer.
inline constexpr std::chrono::seconds kInhibitTimeout{5};

struct InhibitRequest {
  std::string what = "idle:sleep";
  std::string who;
  std::string why;
  std::string mode = "block";
  // The bus to ask; empty: the system bus (DBUS_SYSTEM_BUS_ADDRESS when set).
  std::string bus_address;
};

// Calls org.freedesktop.login1.Manager.Inhibit and returns the lock's descriptor
// (close-on-exec). Errors: "connect to the system bus: %s", "logind Inhibit: %s" (the bus's
// error text, made printable and cut).
base::Result<base::posix::UniqueFd> Inhibit(const InhibitRequest& request);

}  // namespace platform::keepawake
