#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "analytics/v1/analytics_types.pb.h"
#include "app/core/analytics_client_context.h"
#include "app/core/analytics_event.h"
#include "app/core/analytics_state.h"
#include "app/core/background.h"
#include "platform/scheduler/scheduler.h"

namespace analytics::v1 {
class CaptureRequest;
}
namespace services {
class Client;
}

namespace core {

class Dependencies;

// Product analytics: recorded events are stamped with an id, a time and the analytics session,
// kept in a queue saved whole to "<application support>/Analytics/state.json" after every
// change, and sent in batches with the analytics API's `Capture` while a user is signed in. Each
// accepted batch brings the capture settings: recording on or off, the queue length that starts
// a flush, the period of the flush loop (30 s until the server says otherwise, at least 5 s) and
// the batch size. Main thread; the calls run on workers.
class AnalyticsService {
 public:
  // The server's analytics client, or none while nobody is signed in.
  using ClientSource = std::function<const services::Client*()>;

  struct Options {
    // Default: the signed-in session's client (SignedInAnalyticsClient).
    ClientSource client;
    // What batches say about this installation. Default: the build's short version and the
    // running system (CurrentOsVersion, CurrentDeviceModel, CurrentLocaleIdentifier).
    std::function<AnalyticsClientFacts()> facts;
    // A `Capture` that does not answer in this time fails like an unreachable server, so a
    // stalled server cannot hold every later flush (and the sign-out awaiting one) forever.
    std::chrono::milliseconds captureTimeout = std::chrono::seconds(60);
  };

  static constexpr std::size_t kMaxQueuedEvents = 1000;
  static constexpr std::size_t kMaxStateFileBytes = 16 << 20;
  static constexpr auto kSessionIdleLimit = std::chrono::seconds(1800);

  // Reads the saved state from the dependencies' application-support folder (a missing or
  // damaged file gives a fresh state, written at the next save). Uses the dependencies' clock,
  // main queue and scheduler; sends nothing before `start`.
  explicit AnalyticsService(Dependencies& dependencies);
  AnalyticsService(Dependencies& dependencies, Options options);
  ~AnalyticsService();

  AnalyticsService(const AnalyticsService&) = delete;
  AnalyticsService& operator=(const AnalyticsService&) = delete;

  // Links the service to the app (for the signed-in session), records "app_opened" and
  // (re)starts the periodic flush, the first one interval from now.
  void start(Dependencies& dependencies);
  // Queues an event; never fails. Dropped while recording is off.
  void track(const AnalyticsEvent& event);
  // Sends the queue, batch after batch, until it is empty or a batch fails; joins the flush
  // that runs, if any. `done` (optional) runs on the main thread when that flush has ended,
  // never inside this call.
  void flush(std::function<void()> done = {});
  // At sign-out: empties the queue and starts a new analytics session.
  void resetForLogout();

  const AnalyticsState& state() const { return state_; }
  // True from a flush request until that flush has ended.
  bool flushing() const { return flushing_; }
  const analytics::v1::CaptureConfig& config() const { return config_; }
  const std::filesystem::path& statePath() const { return state_path_; }
  // The wait of the periodic flush: the server's interval when above 5 s, else 5 s.
  std::chrono::seconds flushInterval() const;

  // The capture settings at launch: on, flush at 20, every 30 s, batches of 50.
  static analytics::v1::CaptureConfig LaunchConfig();

 private:
  void Save();
  void SendNextBatch();
  void FinishFlush();
  void SchedulePeriodic(std::uint64_t generation);
  const services::Client* AnalyticsClient() const;
  analytics::v1::CaptureRequest BuildRequest(std::size_t count) const;
  void RemoveEvents(const std::vector<std::string>& ids);

  Dependencies& deps_;
  Options options_;
  Dependencies* dependencies_ = nullptr;  // set by start
  std::filesystem::path state_path_;
  AnalyticsState state_;
  analytics::v1::CaptureConfig config_;
  bool flushing_ = false;
  std::vector<std::function<void()>> flush_waiters_;
  platform::scheduler::Scheduler::TimerId periodic_timer_ = 0;
  std::uint64_t periodic_generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  Background background_;
};

// The analytics client of the signed-in session: the app context is in its main state (a user
// is signed in) and its session has an API client. None otherwise: the session context and its
// client exist from launch, signed in or not.
const services::Client* SignedInAnalyticsClient(const Dependencies& dependencies);

}  // namespace core
