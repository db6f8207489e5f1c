#include "app/core/device_location_service.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>

#include "app/core/main_queue.h"
#include "app/core/reverse_geocoder.h"
#include "app/core/work_virir_service.h"
#include "platform/location/core_application.h"
#include "platform/location/fake_location_source.h"
#include "platform/location/qt_location_source.h"
#include "platform/scheduler/virtual_scheduler.h"
#include "schemas/rules/hpke/device_location.h"
#include "schemas/rules/hpke/sealed_payload.h"

namespace core {
namespace {

using platform::location::Authorization;
using platform::location::FakeLocationSource;
using platform::location::Fix;
using Kind = DeviceLocationService::Failure::Kind;

// Answers every alert with a scripted button and records what it showed.
class ScriptedAlerts final : public AlertPresenter {
 public:
  explicit ScriptedAlerts(int answer) : answer_(answer) {}
  void present(const Alert& alert, std::function<void(int)> done) override {
    shown.push_back(alert);
    done(answer_);
  }
  std::vector<Alert> shown;

 private:
  int answer_;
};

class PlaceGeocoder final : public ReverseGeocoder {
 public:
  void describe(const Fix&, const std::string& locale,
                std::function<void(PlaceDescription)> done) override {
    locales.push_back(locale);
    done(place);
  }
  PlaceDescription place;
  std::vector<std::string> locales;
};

Fix Berlin(double accuracy = 1200) {
  return Fix{52.52, 13.405, accuracy,
             std::chrono::system_clock::time_point(std::chrono::milliseconds(1'797'000'000'123))};
}

struct LocationFixture : ::testing::Test {
  explicit LocationFixture(int alert_answer = 0,
                           Authorization initial = Authorization::notDetermined)
      : source(initial), alerts(alert_answer) {}

  DeviceLocationService& service() {
    if (!service_) {
      service_ = std::make_unique<DeviceLocationService>(main, scheduler, source, alerts, geocoder);
    }
    return *service_;
  }

  // Starts a request whose result lands in `result`.
  void Locate(std::string reason = "find coffee", std::string request_id = "req-1",
              std::optional<std::string> key = std::nullopt) {
    if (!key) key = reply_key.public_key;
    service().locate(std::move(reason), "Morning brief", std::move(request_id), *key,
                     [this](DeviceLocationService::Result r) { result = std::move(r); });
    main.RunPending();
  }

  ManualMainQueue main;
  platform::scheduler::VirtualScheduler scheduler;
  FakeLocationSource source;
  ScriptedAlerts alerts;
  PlaceGeocoder geocoder;
  rules::hpke::KeyPair reply_key = rules::hpke::NewReplyKey().value();
  std::optional<DeviceLocationService::Result> result;
  std::unique_ptr<DeviceLocationService> service_;
};

TEST_F(LocationFixture, RequestWithoutKeyOrIdFailsBeforeAnyPrompt) {
  for (const auto& [id, key] : std::vector<std::pair<std::string, std::string>>{
           {"req-1", ""}, {"", reply_key.public_key}, {"", ""}}) {
    result.reset();
    Locate("", id, key);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error(),
              (DeviceLocationService::Failure{Kind::failed,
                                              std::string(DeviceLocationService::kNoKeyMessage)}));
  }
  EXPECT_TRUE(alerts.shown.empty());
  EXPECT_EQ(source.authorization_requests(), 0);
  EXPECT_EQ(source.location_requests(), 0);
}

TEST(DeviceLocationConsent, InformativeTextTrimsTheReasonAndSkipsABlankOne) {
  const std::string tail =
      ".\n\nThe session's AI is told only the city this Mac is in. The exact position is used "
      "only in the lookups it runs for you, such as a search nearby.";
  struct Case {
    std::string reason;
    std::string text;
  };
  for (const auto& c : std::vector<Case>{
           {"", "Asked by Morning brief" + tail},
           {" \n\t ", "Asked by Morning brief" + tail},
           {"  to find coffee nearby\n", "Asked by Morning brief to find coffee nearby" + tail},
       }) {
    const auto alert = DeviceLocationService::consentAlert("Morning brief", c.reason);
    EXPECT_EQ(alert.informativeText, c.text) << c.reason;
    EXPECT_EQ(alert.message, "Allow Direri to use this Mac's location?");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Allow", "Don't Allow"}));
  }
}

struct DeclinedConsent : LocationFixture {
  DeclinedConsent() : LocationFixture(1) {}
};

TEST_F(DeclinedConsent, IsDeniedWithoutAskingTheSystem) {
  Locate();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->error(),
            (DeviceLocationService::Failure{Kind::denied,
                                            std::string(DeviceLocationService::kDeclinedMessage)}));
  EXPECT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(source.authorization_requests(), 0);
  // Nothing changed in the system: the next request asks again.
  Locate();
  EXPECT_EQ(alerts.shown.size(), 2u);
}

TEST_F(LocationFixture, SystemRefusalAfterConsentAndARefusedSourceAreDenied) {
  Locate();
  EXPECT_FALSE(result.has_value());  // waiting for the system's decision, without a time-out
  scheduler.Advance(std::chrono::minutes(5));
  main.RunPending();
  EXPECT_FALSE(result.has_value());
  source.Decide(Authorization::denied);
  main.RunPending();
  ASSERT_TRUE(result.has_value());
  const DeviceLocationService::Failure off{Kind::denied,
                                           std::string(DeviceLocationService::kServicesOffMessage)};
  EXPECT_EQ(result->error(), off);

  // Once refused, no alert is shown any more.
  Locate();
  EXPECT_EQ(result->error(), off);
  EXPECT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(source.location_requests(), 0);
}

struct Authorized : LocationFixture {
  Authorized() : LocationFixture(0, Authorization::authorized) {}
};

TEST_F(Authorized, NoFixWithinTwentySecondsFailsAndALateFixIsDropped) {
  Locate();
  EXPECT_TRUE(alerts.shown.empty());
  scheduler.Advance(std::chrono::seconds(19));
  main.RunPending();
  EXPECT_FALSE(result.has_value());
  scheduler.Advance(std::chrono::seconds(1));
  main.RunPending();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->error(), (DeviceLocationService::Failure{
                                 Kind::failed, std::string(DeviceLocationService::kNoFixMessage)}));

  // The fix that arrives afterwards finds no waiter.
  EXPECT_TRUE(source.Deliver(Berlin()));
  main.RunPending();
  EXPECT_EQ(result->error().message, DeviceLocationService::kNoFixMessage);
}

TEST_F(Authorized, OverlappingRequestEndsAtOnceAndTheFirstGetsItsFix) {
  std::optional<DeviceLocationService::Result> first;
  service().locate("", "a Direri session", "req-1", reply_key.public_key,
                   [&](DeviceLocationService::Result r) { first = std::move(r); });
  Locate("", "req-2");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->error().message, DeviceLocationService::kNoFixMessage);
  EXPECT_FALSE(first.has_value());

  geocoder.place = {"Berlin, Germany", "Europe/Berlin"};
  ASSERT_TRUE(source.Deliver(Berlin()));
  main.RunPending();
  ASSERT_TRUE(first.has_value() && first->has_value());
  EXPECT_EQ((*first)->locality(), "Berlin, Germany");
  EXPECT_EQ((*first)->time_zone(), "Europe/Berlin");
  EXPECT_EQ((*first)->captured_at().seconds(), 1'797'000'000);
  EXPECT_EQ((*first)->captured_at().nanos(), 123'000'000);
  EXPECT_EQ(geocoder.locales, std::vector<std::string>{"en_US"});
  EXPECT_EQ(scheduler.pending(), 0u);  // the time-out was cancelled

  const auto precise = rules::hpke::OpenDeviceLocation(**first, reply_key.private_key, "req-1");
  ASSERT_TRUE(precise.has_value()) << precise.error().message();
  EXPECT_EQ(precise->horizontal_accuracy_meters(), 1200);
  // Sealed for its own request only.
  EXPECT_FALSE(rules::hpke::OpenDeviceLocation(**first, reply_key.private_key, "req-2"));
}

TEST_F(Authorized, SealsUnknownAccuracyAsZeroAndRefusesAShortKey) {
  Locate();
  source.Deliver(Berlin(-1));
  main.RunPending();
  ASSERT_TRUE(result.has_value() && result->has_value());
  EXPECT_EQ((*result)->locality(), "");  // the geocoder found nothing: still a result
  EXPECT_EQ((*result)->time_zone(), "");
  const auto precise = rules::hpke::OpenDeviceLocation(**result, reply_key.private_key, "req-1");
  ASSERT_TRUE(precise.has_value());
  EXPECT_EQ(precise->horizontal_accuracy_meters(), 0);

  result.reset();
  Locate("", "req-2", reply_key.public_key.substr(0, 31));
  source.Deliver(Berlin());
  main.RunPending();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->error(),
            (DeviceLocationService::Failure{
                Kind::failed, std::string(DeviceLocationService::kNotSealedMessage)}));
}

TEST(DeviceLocationAnswer, MapsEachOutcomeToItsStatus) {
  pubsub::v1::DeviceLocationResult found;
  found.set_locality("Berlin");
  auto ok = LocationAnswer("r", found);
  EXPECT_EQ(ok.status(), pubsub::v1::CLIENT_ACTION_RESULT_STATUS_SUCCESS);
  EXPECT_EQ(ok.device_location().locality(), "Berlin");
  auto denied =
      LocationAnswer("r", std::unexpected(DeviceLocationService::Failure{Kind::denied, "no"}));
  EXPECT_EQ(denied.status(), pubsub::v1::CLIENT_ACTION_RESULT_STATUS_DENIED);
  EXPECT_EQ(denied.error_message(), "no");
  auto failed =
      LocationAnswer("r", std::unexpected(DeviceLocationService::Failure{Kind::failed, "gone"}));
  EXPECT_EQ(failed.status(), pubsub::v1::CLIENT_ACTION_RESULT_STATUS_ERROR);
  EXPECT_EQ(failed.request_id(), "r");
}

TEST_F(LocationFixture, WorkAgentsAnswerTheClientActionThroughOneServiceMadeOnFirstUse) {
  WorkVirirService agents;
  int made = 0;
  agents.makeDeviceLocationService = [&] {
    ++made;
    return std::make_unique<DeviceLocationService>(main, scheduler, source, alerts, geocoder);
  };
  pubsub::v1::ClientActionIntent intent;
  intent.set_request_id("req-7");
  intent.set_reply_public_key(reply_key.public_key);
  intent.mutable_get_device_location()->set_reason("for the weather");
  std::vector<pubsub::v1::ClientActionResultIntent> answers;
  auto record = [&](pubsub::v1::ClientActionResultIntent a) { answers.push_back(std::move(a)); };

  agents.answerDeviceLocation(intent, "", record);
  main.RunPending();
  source.Decide(Authorization::authorized);
  main.RunPending();
  ASSERT_TRUE(source.Deliver(Berlin()));
  main.RunPending();
  ASSERT_EQ(alerts.shown.size(), 1u);
  EXPECT_TRUE(alerts.shown[0].informativeText.starts_with(
      "Asked by a Direri session for the weather.\n\n"));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].status(), pubsub::v1::CLIENT_ACTION_RESULT_STATUS_SUCCESS);
  EXPECT_TRUE(rules::hpke::OpenDeviceLocation(answers[0].device_location(), reply_key.private_key,
                                              "req-7"));

  agents.answerDeviceLocation(intent, "Trip planner", record);
  main.RunPending();
  source.Deliver(Berlin());
  main.RunPending();
  EXPECT_EQ(answers.size(), 2u);
  EXPECT_EQ(made, 1);
  EXPECT_EQ(alerts.shown.size(), 1u);  // authorized by now: no second question
}

// An NMEA receiver on a loopback TCP socket: it sends a fix's sentences every 50 ms to each
// client until stopped.
class NmeaServer {
 public:
  NmeaServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(::listen(fd_, 4), 0);
    socklen_t length = sizeof(address);
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~NmeaServer() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

  static std::string Sentence(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body) sum ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof(tail), "*%02X\r\n", sum);
    return "$" + body + tail;
  }

 private:
  void Serve() {
    int client = -1;
    for (int tick = 0; !stop_; ++tick) {
      if (client < 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 50) == 1) client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        continue;
      }
      char time[16];
      std::snprintf(time, sizeof(time), "1235%02d.00", tick % 60);
      const std::string t = time;
      const std::string batch =
          Sentence("GPGGA," + t + ",5231.2000,N,01324.3000,E,1,08,0.9,34.0,M,39.0,M,,") +
          Sentence("GPRMC," + t + ",A,5231.2000,N,01324.3000,E,0.0,0.0,171226,,,A");
      if (::send(client, batch.data(), batch.size(), MSG_NOSIGNAL) < 0) {
        ::close(client);
        client = -1;
      }
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 50);  // pacing between batches
    }
    if (client >= 0) ::close(client);
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(DeviceLocationNmea, FixFromTheNmeaPluginIsSealedToTheAgent) {
  platform::location::EnsureCoreApplication();
  NmeaServer receiver;
  platform::location::QtLocationSource source(
      {"nmea", {{"nmea.source", "socket://127.0.0.1:" + std::to_string(receiver.port())}}});
  ManualMainQueue main;
  platform::scheduler::VirtualScheduler scheduler;
  ScriptedAlerts alerts(0);
  NoReverseGeocoder geocoder;
  DeviceLocationService service(main, scheduler, source, alerts, geocoder);
  auto key = rules::hpke::NewReplyKey().value();

  std::optional<DeviceLocationService::Result> result;
  service.locate("weather", "a Direri session", "req-nmea", key.public_key,
                 [&](DeviceLocationService::Result r) { result = std::move(r); });
  ASSERT_TRUE(main.RunUntil([&] { return result.has_value(); }));
  ASSERT_TRUE(result->has_value()) << result->error().message;
  EXPECT_EQ(alerts.shown.size(), 1u);
  EXPECT_EQ(source.authorization(), Authorization::authorized);

  const auto precise = rules::hpke::OpenDeviceLocation(**result, key.private_key, "req-nmea");
  ASSERT_TRUE(precise.has_value()) << precise.error().message();
  EXPECT_NEAR(precise->latitude(), 52.52, 1e-9);
  EXPECT_NEAR(precise->longitude(), 13.405, 1e-9);
  // Qt's NMEA source gives no horizontal accuracy (it needs the receiver's range error), so the
  // unknown accuracy is sealed as 0.
  EXPECT_EQ(precise->horizontal_accuracy_meters(), 0);
  // 17 December 2026, 12:35 UTC, in the minute the receiver sends.
  EXPECT_GE((*result)->captured_at().seconds(), 1'797'510'900);
  EXPECT_LT((*result)->captured_at().seconds(), 1'797'510'960);
}

}  // namespace
}  // namespace core
