#include "platform/scheduler/qt_scheduler.h"

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <QSocketNotifier>

#include "base/posix/errno_error.h"

namespace platform::scheduler {

namespace {

timespec ToTimespec(Scheduler::TimePoint t) {
  const auto ns = t.time_since_epoch().count();
  return timespec{.tv_sec = static_cast<time_t>(ns / 1'000'000'000),
                  .tv_nsec = static_cast<long>(ns % 1'000'000'000)};
}

}  // namespace

base::Result<std::unique_ptr<QtScheduler>> QtScheduler::Create() {
  const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) {
    return base::Fail("could not create a boot-time timer: " + base::posix::ErrnoText(errno));
  }
  return std::unique_ptr<QtScheduler>(new QtScheduler(fd));
}

QtScheduler::QtScheduler(int fd)
    : fd_(fd), notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Fire(); });
}

QtScheduler::~QtScheduler() {
  *alive_ = false;
  notifier_.reset();
  ::close(fd_);
}

Scheduler::TimePoint QtScheduler::Now() const {
  timespec now{};
  // CLOCK_BOOTTIME cannot fail on a kernel that gave us a boot-time timerfd.
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  return TimePoint(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

Scheduler::TimerId QtScheduler::After(Duration delay, std::function<void()> callback) {
  const auto id = next_id_++;
  timers_.emplace(std::pair(Now() + std::max(delay, Duration::zero()), id), std::move(callback));
  Arm();
  return id;
}

void QtScheduler::Cancel(TimerId id) {
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    if (it->first.second == id) {
      const bool was_first = it == timers_.begin();
      timers_.erase(it);
      if (was_first) Arm();
      return;
    }
  }
}

void QtScheduler::Arm() {
  itimerspec spec{};
  if (!timers_.empty()) {
    spec.it_value = ToTimespec(timers_.begin()->first.first);
    // An all-zero value would disarm the timer; boot time is never 0, but stay safe.
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
  }
  // A moment already past fires at once.
  ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
}

void QtScheduler::Fire() {
  std::uint64_t expirations = 0;
  // Drains the descriptor; EAGAIN (a cancelled timer's wake-up already consumed) is harmless.
  [[maybe_unused]] auto n = ::read(fd_, &expirations, sizeof expirations);
  const auto alive = alive_;
  const auto now = Now();
  while (!timers_.empty() && timers_.begin()->first.first <= now) {
    auto node = timers_.extract(timers_.begin());
    node.mapped()();
    if (!*alive) return;
  }
  Arm();
}

}  // namespace platform::scheduler
