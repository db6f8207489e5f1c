#include "platform/keepawake/inhibit.h"

#include <fcntl.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>

#include "base/go_format.h"
#include "base/posix/errno_error.h"
#include "base/text.h"

namespace platform::keepawake {

namespace {

struct BusCloser {
  void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

struct MessageUnref {
  void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

std::string BusErrorText(const sd_bus_error& error, int result) {
  if (sd_bus_error_is_set(&error) && error.message != nullptr) {
    return base::PrintableLine(base::CutForError(error.message).text);
  }
  return base::posix::ErrnoText(-result);
}

base::Result<Bus> Connect(const std::string& address) {
  sd_bus* raw = nullptr;
  int result = 0;
  if (address.empty()) {
    result = sd_bus_open_system(&raw);
  } else {
    result = sd_bus_new(&raw);
    if (result >= 0) result = sd_bus_set_address(raw, address.c_str());
    if (result >= 0) result = sd_bus_set_bus_client(raw, 1);
    if (result >= 0) result = sd_bus_start(raw);
  }
  Bus bus(raw);
  if (result < 0) {
    return base::Fail("connect to the system bus: " + base::posix::ErrnoText(-result));
  }
  sd_bus_set_method_call_timeout(
      bus.get(),
      static_cast<std::uint64_t>(
          std::chrono::duration_cast<std::chrono::microseconds>(kInhibitTimeout).count()));
  return bus;
}

}  // namespace

base::Result<base::posix::UniqueFd> Inhibit(const InhibitRequest& request) {
  base::Result<Bus> bus = Connect(request.bus_address);
  if (!bus) return std::unexpected(bus.error());
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* raw_reply = nullptr;
  int result = sd_bus_call_method(bus->get(), "org.freedesktop.login1", "/org/freedesktop/login1",
                                  "org.freedesktop.login1.Manager", "Inhibit", &error, &raw_reply,
                                  "ssss", request.what.c_str(), request.who.c_str(),
                                  request.why.c_str(), request.mode.c_str());
  std::unique_ptr<sd_bus_message, MessageUnref> reply(raw_reply);
  if (result < 0) {
    std::string text = BusErrorText(error, result);
    sd_bus_error_free(&error);
    return base::Fail("logind Inhibit: " + text);
  }
  int fd = -1;
  result = sd_bus_message_read(reply.get(), "h", &fd);
  if (result < 0) return base::Fail("logind Inhibit: " + base::posix::ErrnoText(-result));
  // The message owns its descriptor; the lock needs one of its own.
  base::posix::UniqueFd lock(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
  if (!lock.valid()) return base::Fail("logind Inhibit: " + base::posix::ErrnoText(errno));
  return lock;
}

}  // namespace platform::keepawake
