#include "app/core/analytics_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include <unistd.h>

#include "analytics/v1/analytics_api.pb.h"
#include "app/core/dependencies.h"
#include "app/core/keychain_item.h"
#include "base/posix/files.h"
#include "base/private_dir.h"
#include "base/text.h"
#include "platform/defaults/defaults_store.h"
#include "platform/notifications/notification_bus.h"
#include "platform/scheduler/virtual_scheduler.h"
#include "platform/secrets/fake_secret_store.h"
#include "schemas/rules/ids/uuid.h"
#include "schemas/services/client.h"
#include "schemas/services/descriptors.h"
#include "testkit/fake_api_server.h"
#include "testkit/temp_folder.h"

namespace core {
namespace {

using analytics::v1::CaptureConfig;
using analytics::v1::CaptureRequest;
using analytics::v1::CaptureResponse;
using std::chrono::seconds;

constexpr std::string_view kCapture = "/analytics.v1.AnalyticsAPI/Capture";

CaptureConfig Config(bool enabled, std::uint32_t flush_at, std::uint32_t interval,
                     std::uint32_t batch) {
  CaptureConfig config;
  config.set_enabled(enabled);
  config.set_flush_at(flush_at);
  config.set_flush_interval_seconds(interval);
  config.set_max_batch_size(batch);
  return config;
}

CaptureResponse Answer(const CaptureConfig& config) {
  CaptureResponse response;
  *response.mutable_config() = config;
  return response;
}

// A folder in memory when the system has one: the service rewrites its file for every event.
std::filesystem::path FastFolder() {
  std::error_code error;
  if (std::filesystem::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  return base::PrivateDir().value();
}

// The app around one analytics service: a real API server on loopback, a main queue the test
// runs, virtual time for timers and a wall clock the test sets.
class AnalyticsServiceTest : public ::testing::Test {
 protected:
  AnalyticsServiceTest()
      : deps_{.main = main_,
              .scheduler = scheduler_,
              .notifications = notifications_,
              .defaults = defaults_,
              .keychain = keychain_,
              .applicationSupport = folder_.path() / "Direri",
              .now = [this] { return now_; }} {
    services::CallOptions options;
    options.metadata = {{"authorization", "Bearer " + std::string(testkit::FakeApiServer::kToken)},
                        {"x-direri-client", "mac"},
                        {"x-direri-build", "77"}};
    client_ = std::make_unique<services::Client>(*services::Describe("analytics.v1.AnalyticsAPI"),
                                                 server_.Connect(), options);
    server_.Reply(kCapture, Answer(AnalyticsService::LaunchConfig()));
  }

  std::unique_ptr<AnalyticsService> Make(std::chrono::milliseconds capture_timeout = seconds(20)) {
    AnalyticsService::Options options;
    options.client = [this]() -> const services::Client* {
      return signed_in_ ? client_.get() : nullptr;
    };
    options.facts = [] {
      return AnalyticsClientFacts{
          .appVersion = "1.4.2", .osVersion = "6.8.0", .deviceModel = "Box", .locale = "en_GB"};
    };
    options.captureTimeout = capture_timeout;
    return std::make_unique<AnalyticsService>(deps_, std::move(options));
  }

  // Runs the main queue until the service's flush (if any) has ended.
  void Settle(AnalyticsService& service) {
    main_.RunPending();
    ASSERT_TRUE(main_.RunUntil([&] { return !service.flushing(); }));
    main_.RunPending();
  }
  // A flush requested now, run to its end.
  void Flush(AnalyticsService& service) {
    bool done = false;
    service.flush([&] { done = true; });
    ASSERT_TRUE(main_.RunUntil([&] { return done; }));
  }

  std::vector<CaptureRequest> Requests() const {
    std::vector<CaptureRequest> out;
    for (const auto& call : server_.CallsTo(kCapture)) {
      out.push_back(static_cast<const CaptureRequest&>(*call.request));
    }
    return out;
  }
  std::size_t Sent() const { return server_.CallsTo(kCapture).size(); }

  static std::vector<std::string> Names(const CaptureRequest& request) {
    std::vector<std::string> out;
    for (const auto& event : request.events()) out.push_back(event.name());
    return out;
  }

  // Records `n` events "screen_viewed" with screens "0", "1", …
  static void TrackScreens(AnalyticsService& service, int n, int first = 0) {
    for (int i = first; i < first + n; ++i) {
      service.track(AnalyticsEvent::screenViewed(std::to_string(i)));
    }
  }

  testkit::TempFolder folder_{FastFolder()};
  testkit::FakeApiServer server_;
  std::unique_ptr<services::Client> client_;
  bool signed_in_ = true;
  platform::json::TimePoint now_ = platform::json::TimePoint(
      std::chrono::seconds(978307200 + 800000000) + std::chrono::milliseconds(250));
  ManualMainQueue main_;
  platform::scheduler::VirtualScheduler scheduler_;
  platform::notifications::NotificationBus notifications_;
  platform::defaults::DefaultsStore defaults_;
  platform::secrets::FakeSecretStore secrets_;
  KeychainItem keychain_{secrets_, notifications_, "app.direri.Direri.tests"};
  Dependencies deps_;
};

TEST_F(AnalyticsServiceTest, RecordingStampsAndSavesEachEvent) {
  auto service = Make();
  const std::string installation = service->state().installationID;
  EXPECT_TRUE(rules::ids::ParseUuid(installation).has_value());
  EXPECT_EQ(installation, base::AsciiUpper(installation));
  EXPECT_FALSE(std::filesystem::exists(service->statePath()));  // a fresh state is not written

  service->track(AnalyticsEvent::signInCompleted("qr", true));
  const auto& event = service->state().queue.back();
  EXPECT_EQ(event.name, "sign_in_completed");
  EXPECT_EQ(event.timestamp, now_);
  EXPECT_EQ(event.sessionID, service->state().sessionID);
  EXPECT_EQ(event.id, base::AsciiUpper(event.id));
  EXPECT_EQ(service->statePath(), folder_.path() / "Direri" / "Analytics" / "state.json");

  auto saved = DecodeAnalyticsState(base::posix::ReadFile(service->statePath()).value());
  ASSERT_TRUE(saved.has_value()) << saved.error().message();
  EXPECT_EQ(saved->installationID, installation);
  ASSERT_EQ(saved->queue.size(), 1u);
  EXPECT_EQ(saved->queue[0].properties, event.properties);
}

TEST_F(AnalyticsServiceTest, StateSurvivesARestart) {
  std::vector<AnalyticsQueuedEvent> before;
  AnalyticsState first;
  {
    auto service = Make();
    signed_in_ = false;
    service->start(deps_);
    TrackScreens(*service, 3);
    service->track(AnalyticsEvent::inboxActionTapped("accept", ""));
    first = service->state();
    Settle(*service);
  }
  auto service = Make();
  const AnalyticsState& again = service->state();
  EXPECT_EQ(again.installationID, first.installationID);
  EXPECT_EQ(again.sessionID, first.sessionID);
  ASSERT_TRUE(again.lastEventAt.has_value());
  ASSERT_EQ(again.queue.size(), first.queue.size());
  for (std::size_t i = 0; i < first.queue.size(); ++i) {
    EXPECT_EQ(again.queue[i].id, first.queue[i].id);
    EXPECT_EQ(again.queue[i].name, first.queue[i].name);
    EXPECT_EQ(again.queue[i].properties, first.queue[i].properties);
    EXPECT_LT(std::chrono::abs(again.queue[i].timestamp - first.queue[i].timestamp),
              std::chrono::microseconds(1));
  }
  // Within 1800 s of the last event the session goes on.
  now_ += seconds(1000);
  service->track(AnalyticsEvent::documentCreated());
  EXPECT_EQ(service->state().sessionID, first.sessionID);
}

TEST_F(AnalyticsServiceTest, DamagedStateFileGivesAFreshState) {
  const auto path = folder_.path() / "Direri" / "Analytics" / "state.json";
  const std::string id = "0F8FAD5B-D9CB-469F-A165-70867728950E";
  auto event = [&](std::string_view id_text, std::string_view extra) {
    return std::string(R"({"id":")") + std::string(id_text) +
           R"(","name":"app_opened","timestamp":1.5,"sessionID":"S")" + std::string(extra) + "}";
  };
  auto file = [&](std::string queue) {
    return R"({"installationID":"OLD","sessionID":"S","queue":[)" + queue + "]}";
  };
  const std::string properties = R"(,"properties":{"p":{"bool":{"_0":true}}})";
  struct Case {
    std::string_view label;
    std::string contents;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"valid", file(event(id, properties)), true},
      {"lower-case id", file(event(base::AsciiLower(id), properties)), true},
      {"unknown members", R"({"x":1,"installationID":"OLD","sessionID":"S","queue":[]})", true},
      {"invalid JSON", "{\"installationID\":", false},
      {"not an object", "[]", false},
      {"event without properties", file(event(id, "")), false},
      {"id not a UUID", file(event("42", properties)), false},
      {"bad property value", file(event(id, R"(,"properties":{"p":{}})")), false},
      {"queue missing", R"({"installationID":"OLD","sessionID":"S"})", false},
      {"lastEventAt of the wrong type",
       R"({"installationID":"OLD","sessionID":"S","queue":[],"lastEventAt":"x"})", false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.contents;
    auto service = Make();
    EXPECT_EQ(service->state().installationID == "OLD", c.kept);
    if (c.kept) continue;
    EXPECT_TRUE(service->state().queue.empty());
    // The damaged file stays until the next save replaces it.
    EXPECT_EQ(base::posix::ReadFile(path).value(), c.contents);
    service->track(AnalyticsEvent::workflowCreated());
    auto saved = DecodeAnalyticsState(base::posix::ReadFile(path).value());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->installationID, service->state().installationID);
  }
  // A folder where the file should be: recording goes on in memory.
  std::filesystem::remove(path);
  std::filesystem::create_directories(path);
  auto service = Make();
  service->track(AnalyticsEvent::workflowCreated());
  EXPECT_EQ(service->state().queue.size(), 1u);
}

TEST_F(AnalyticsServiceTest, SessionRenewsAfterMoreThan1800SecondsIdle) {
  using std::chrono::milliseconds;
  struct Case {
    std::string_view label;
    std::chrono::nanoseconds gap;
    bool renewed;
  };
  const std::vector<Case> cases = {
      {"exactly 1800 s", seconds(1800), false},
      {"1800.001 s", seconds(1800) + milliseconds(1), true},
      {"clock set back", -seconds(5000), false},
      {"a minute", seconds(60), false},
  };
  auto service = Make();
  const std::string fresh_session = service->state().sessionID;
  service->track(AnalyticsEvent::documentOpened());
  EXPECT_EQ(service->state().sessionID, fresh_session);  // the first event keeps the fresh one
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string before = service->state().sessionID;
    now_ += std::chrono::duration_cast<platform::json::TimePoint::duration>(c.gap);
    service->track(AnalyticsEvent::documentOpened());
    EXPECT_EQ(service->state().sessionID != before, c.renewed);
    EXPECT_EQ(service->state().queue.back().sessionID, service->state().sessionID);
    EXPECT_EQ(service->state().lastEventAt, now_);
  }
}

TEST_F(AnalyticsServiceTest, QueueKeepsTheNewest1000) {
  signed_in_ = false;
  auto service = Make();
  TrackScreens(*service, 1500);
  const auto& queue = service->state().queue;
  ASSERT_EQ(queue.size(), 1000u);
  EXPECT_EQ(queue.front().properties.at("screen"), AnalyticsValue::string("500"));
  EXPECT_EQ(queue.back().properties.at("screen"), AnalyticsValue::string("1499"));
  auto saved = DecodeAnalyticsState(base::posix::ReadFile(service->statePath()).value());
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(saved->queue.size(), 1000u);
  EXPECT_EQ(saved->queue.front().id, queue.front().id);
}

TEST_F(AnalyticsServiceTest, FlushThresholds) {
  struct Case {
    std::uint32_t flush_at;
    int before;  // events queued that start no flush
  };
  // flush_at 0 and 1: every recording starts a flush.
  const std::vector<Case> cases = {{20, 19}, {1, 0}, {0, 0}, {3, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flush_at);
    server_.Reset(kCapture);
    auto service = Make();
    // An accepted batch sets the threshold.
    service->track(AnalyticsEvent::workflowCreated());
    server_.Reply(kCapture, Answer(Config(true, c.flush_at, 30, 50)));
    service->start(deps_);
    Flush(*service);
    ASSERT_EQ(service->config().flush_at(), c.flush_at);
    ASSERT_TRUE(service->state().queue.empty());
    const std::size_t sent = Sent();

    TrackScreens(*service, c.before);
    main_.RunPending();
    EXPECT_FALSE(service->flushing());
    Settle(*service);
    EXPECT_EQ(Sent(), sent);
    EXPECT_EQ(service->state().queue.size(), static_cast<std::size_t>(c.before));

    TrackScreens(*service, 1);
    main_.RunPending();
    EXPECT_TRUE(service->flushing());
    Settle(*service);
    EXPECT_EQ(Sent(), sent + 1);
    EXPECT_TRUE(service->state().queue.empty());
  }
}

TEST_F(AnalyticsServiceTest, BatchesOldestFirstAndSizes) {
  signed_in_ = false;
  auto service = Make();
  service->start(deps_);  // "app_opened" + 119 = 120 events
  TrackScreens(*service, 119);
  Settle(*service);
  EXPECT_EQ(Sent(), 0u);

  signed_in_ = true;
  Flush(*service);
  auto requests = Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].events_size(), 50);
  EXPECT_EQ(requests[1].events_size(), 50);
  EXPECT_EQ(requests[2].events_size(), 20);
  EXPECT_EQ(requests[0].events(0).name(), "app_opened");
  EXPECT_EQ(requests[0].events(1).properties().fields().at("screen").string_value(), "0");
  EXPECT_EQ(requests[2].events(19).properties().fields().at("screen").string_value(), "118");
  EXPECT_TRUE(service->state().queue.empty());

  // max_batch_size 0 gives batches of one.
  server_.Reset(kCapture);
  server_.Reply(kCapture, Answer(Config(true, 1000, 30, 0)));
  TrackScreens(*service, 53);
  Flush(*service);
  requests = Requests();
  ASSERT_EQ(requests.size(), 3u + 1 + 3);
  EXPECT_EQ(requests[3].events_size(), 50);
  for (std::size_t i = 4; i < requests.size(); ++i) EXPECT_EQ(requests[i].events_size(), 1);
  EXPECT_TRUE(service->state().queue.empty());
}

TEST_F(AnalyticsServiceTest, RequestContents) {
  auto service = Make();
  service->start(deps_);
  now_ += std::chrono::nanoseconds(123456789);
  service->track(
      AnalyticsEvent::harnessSelected(AnalyticsEvent::Engine::codex, AnalyticsEvent::Engine::pi));
  Flush(*service);
  ASSERT_EQ(Sent(), 1u);
  const auto call = server_.CallsTo(kCapture)[0];
  EXPECT_EQ(call.metadata.find("authorization")->second,
            "Bearer " + std::string(testkit::FakeApiServer::kToken));
  const auto request = Requests()[0];
  EXPECT_EQ(request.context().installation_id(), service->state().installationID);
  EXPECT_EQ(request.context().app_version(), "1.4.2");
  EXPECT_EQ(request.context().os_version(), "6.8.0");
  EXPECT_EQ(request.context().device_model(), "Box");
  EXPECT_EQ(request.context().locale(), "en_GB");
  const auto sent_at = std::chrono::seconds(request.sent_at().seconds()) +
                       std::chrono::nanoseconds(request.sent_at().nanos());
  EXPECT_EQ(sent_at, now_.time_since_epoch());
  ASSERT_EQ(request.events_size(), 2);
  const auto& event = request.events(1);
  EXPECT_EQ(event.name(), "harness_selected");
  EXPECT_EQ(event.session_id(), service->state().sessionID);
  EXPECT_TRUE(rules::ids::ParseUuid(event.id()).has_value());
  EXPECT_EQ(event.id(), base::AsciiUpper(event.id()));
  EXPECT_EQ(event.timestamp().seconds(), 978307200 + 800000000);
  EXPECT_EQ(event.timestamp().nanos(), 250000000 + 123456789);
  EXPECT_EQ(event.properties().fields().at("engine").string_value(), "codex");
  EXPECT_EQ(event.properties().fields().at("previous").string_value(), "pi");
}

TEST_F(AnalyticsServiceTest, FailureKinds) {
  struct Case {
    std::string_view label;
    std::function<void()> script;
    std::size_t calls;  // requests the flush makes
    std::size_t left;   // events queued after it
    bool enabled_after = true;
  };
  // 120 events: batches of 50, 50, 20.
  const std::vector<Case> cases = {
      {"accepted", [&] { server_.Reply(kCapture, Answer(AnalyticsService::LaunchConfig())); }, 3,
       0},
      {"invalid argument drops only that batch",
       [&] {
         server_.Fail(kCapture, grpc::StatusCode::INVALID_ARGUMENT, "bad batch");
         server_.Reply(kCapture, Answer(AnalyticsService::LaunchConfig()));
       },
       3, 0},
      {"unavailable keeps the queue",
       [&] { server_.Fail(kCapture, grpc::StatusCode::UNAVAILABLE); }, 1, 120},
      {"internal keeps the queue", [&] { server_.Fail(kCapture, grpc::StatusCode::INTERNAL); }, 1,
       120},
      {"resource exhausted keeps the queue",
       [&] { server_.Fail(kCapture, grpc::StatusCode::RESOURCE_EXHAUSTED); }, 1, 120},
      {"refused token keeps the queue",
       [&] { server_.Fail(kCapture, grpc::StatusCode::UNAUTHENTICATED); }, 1, 120},
      {"second batch fails",
       [&] {
         server_.Reply(kCapture, Answer(AnalyticsService::LaunchConfig()));
         server_.Fail(kCapture, grpc::StatusCode::UNAVAILABLE);
       },
       2, 70},
      {"answer without config switches recording off",
       [&] { server_.Reply(kCapture, CaptureResponse()); }, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove_all(folder_.path() / "Direri");
    server_.Reset(kCapture);
    server_.Reply(kCapture, Answer(AnalyticsService::LaunchConfig()));
    signed_in_ = false;
    auto service = Make();
    service->start(deps_);
    TrackScreens(*service, 119);
    Settle(*service);
    signed_in_ = true;
    server_.Reset(kCapture);
    c.script();
    const std::size_t before = Sent();
    Flush(*service);
    EXPECT_EQ(Sent() - before, c.calls);
    EXPECT_EQ(service->state().queue.size(), c.left);
    EXPECT_EQ(service->config().enabled(), c.enabled_after);
    auto saved = DecodeAnalyticsState(base::posix::ReadFile(service->statePath()).value());
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->queue.size(), c.left);
    if (!c.enabled_after) {
      // Off until the next launch: recording drops events and touches nothing.
      const auto file = base::posix::ReadFile(service->statePath()).value();
      const auto last = service->state().lastEventAt;
      now_ += seconds(1);
      service->track(AnalyticsEvent::loggedOut());
      EXPECT_TRUE(service->state().queue.empty());
      EXPECT_EQ(service->state().lastEventAt, last);
      EXPECT_EQ(base::posix::ReadFile(service->statePath()).value(), file);
    }
  }
}

TEST_F(AnalyticsServiceTest, NothingIsSentWhileSignedOut) {
  signed_in_ = false;
  auto service = Make();
  service->start(deps_);
  TrackScreens(*service, 30);  // above the threshold
  Settle(*service);
  Flush(*service);
  scheduler_.Advance(seconds(30));
  Settle(*service);
  EXPECT_EQ(Sent(), 0u);
  EXPECT_EQ(service->state().queue.size(), 31u);

  signed_in_ = true;
  Flush(*service);
  EXPECT_EQ(Sent(), 1u);
  EXPECT_TRUE(service->state().queue.empty());
}

TEST_F(AnalyticsServiceTest, NothingIsSentBeforeStart) {
  auto service = Make();
  TrackScreens(*service, 25);
  Settle(*service);
  Flush(*service);
  EXPECT_EQ(Sent(), 0u);
  EXPECT_EQ(service->state().queue.size(), 25u);
}

TEST_F(AnalyticsServiceTest, WithoutAnAppContextNobodyIsSignedIn) {
  EXPECT_EQ(SignedInAnalyticsClient(deps_), nullptr);
}

TEST_F(AnalyticsServiceTest, PeriodicFlushFollowsTheServersInterval) {
  auto service = Make();
  service->start(deps_);
  // The first flush comes one interval (30 s) after start.
  scheduler_.Advance(seconds(29));
  main_.RunPending();
  EXPECT_FALSE(service->flushing());
  server_.Reset(kCapture);
  server_.Reply(kCapture, Answer(Config(true, 20, 60, 50)));
  scheduler_.Advance(seconds(1));
  Settle(*service);
  EXPECT_EQ(Sent(), 1u);

  // From now on every 60 s.
  service->track(AnalyticsEvent::documentUpdated());
  scheduler_.Advance(seconds(59));
  main_.RunPending();
  EXPECT_FALSE(service->flushing());
  scheduler_.Advance(seconds(1));
  Settle(*service);
  EXPECT_EQ(Sent(), 2u);
  // An empty queue sends nothing, and the loop goes on.
  scheduler_.Advance(seconds(60));
  Settle(*service);
  EXPECT_EQ(Sent(), 2u);
  EXPECT_EQ(scheduler_.pending(), 1u);

  // Starting again replaces the loop.
  service->start(deps_);
  EXPECT_EQ(scheduler_.pending(), 1u);
}

TEST_F(AnalyticsServiceTest, FlushIntervalHasAFloorOfFiveSeconds) {
  const std::vector<std::pair<std::uint32_t, int>> cases = {{0, 5}, {3, 5},   {5, 5},
                                                            {6, 6}, {60, 60}, {30, 30}};
  for (const auto& [told, want] : cases) {
    SCOPED_TRACE(told);
    server_.Reset(kCapture);
    server_.Reply(kCapture, Answer(Config(true, 20, told, 50)));
    auto service = Make();
    service->start(deps_);
    Flush(*service);
    EXPECT_EQ(service->flushInterval(), seconds(want));
  }
}

TEST_F(AnalyticsServiceTest, FlushRequestsJoinTheRunningFlush) {
  std::promise<void> arrived;
  std::promise<void> release;
  auto released = release.get_future().share();
  bool first = true;
  server_.Reset(kCapture);
  server_.Handle(kCapture, [&](const google::protobuf::Message&, google::protobuf::Message& out) {
    if (std::exchange(first, false)) {
      arrived.set_value();
      released.wait();
    }
    static_cast<CaptureResponse&>(out) = Answer(AnalyticsService::LaunchConfig());
    return grpc::Status::OK;
  });
  auto service = Make();
  service->start(deps_);
  int done = 0;
  service->flush([&] { ++done; });
  main_.RunPending();
  arrived.get_future().wait();

  // While the batch is in flight: more requests join, and a new event stays queued.
  service->flush([&] { ++done; });
  service->flush([&] { ++done; });
  service->track(AnalyticsEvent::documentDeleted("list"));
  const std::string late = service->state().queue.back().id;
  service->resetForLogout();  // harmless for the batch in flight
  service->track(AnalyticsEvent::documentDeleted("detail"));
  const std::string later = service->state().queue.back().id;
  release.set_value();
  ASSERT_TRUE(main_.RunUntil([&] { return done == 3; }));
  // The one flush went on with the events recorded meanwhile.
  EXPECT_EQ(Sent(), 2u);
  EXPECT_TRUE(service->state().queue.empty());
  EXPECT_EQ(Requests()[1].events(0).id(), later);
  EXPECT_NE(late, later);
}

TEST_F(AnalyticsServiceTest, EventRecordedDuringACallStaysQueued) {
  std::promise<void> arrived;
  std::promise<void> release;
  auto released = release.get_future().share();
  server_.Reset(kCapture);
  server_.Handle(kCapture, [&](const google::protobuf::Message&, google::protobuf::Message& out) {
    arrived.set_value();
    released.wait();
    static_cast<CaptureResponse&>(out) = Answer(AnalyticsService::LaunchConfig());
    return grpc::Status::OK;
  });
  auto service = Make();
  service->start(deps_);
  bool done = false;
  service->flush([&] { done = true; });
  main_.RunPending();
  arrived.get_future().wait();
  // Signed out before the answer: the accepted batch is removed, the new event is not sent.
  service->track(AnalyticsEvent::signUpCompleted());
  signed_in_ = false;
  release.set_value();
  ASSERT_TRUE(main_.RunUntil([&] { return done; }));
  EXPECT_EQ(Sent(), 1u);
  ASSERT_EQ(service->state().queue.size(), 1u);
  EXPECT_EQ(service->state().queue[0].name, "sign_up_completed");
}

TEST_F(AnalyticsServiceTest, StalledServerEndsTheFlushAndKeepsTheQueue) {
  auto release = std::make_shared<std::promise<void>>();
  auto released = release->get_future().share();
  server_.Reset(kCapture);
  server_.Handle(kCapture,
                 [released](const google::protobuf::Message&, google::protobuf::Message& out) {
                   released.wait();
                   static_cast<CaptureResponse&>(out) = Answer(AnalyticsService::LaunchConfig());
                   return grpc::Status::OK;
                 });
  auto service = Make(std::chrono::milliseconds(200));
  service->start(deps_);
  Flush(*service);
  EXPECT_EQ(service->state().queue.size(), 1u);
  EXPECT_FALSE(service->flushing());
  release->set_value();
}

TEST_F(AnalyticsServiceTest, ResetForLogout) {
  signed_in_ = false;
  auto service = Make();
  service->start(deps_);
  TrackScreens(*service, 5);
  const AnalyticsState before = service->state();
  service->resetForLogout();
  EXPECT_TRUE(service->state().queue.empty());
  EXPECT_NE(service->state().sessionID, before.sessionID);
  EXPECT_EQ(service->state().installationID, before.installationID);
  EXPECT_EQ(service->state().lastEventAt, before.lastEventAt);
  auto saved = DecodeAnalyticsState(base::posix::ReadFile(service->statePath()).value());
  ASSERT_TRUE(saved.has_value());
  EXPECT_TRUE(saved->queue.empty());
  EXPECT_EQ(saved->sessionID, service->state().sessionID);
}

}  // namespace
}  // namespace core
