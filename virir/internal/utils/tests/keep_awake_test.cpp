#include "virir/internal/utils/keep_awake.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "platform/keepawake/inhibit.h"
#include "testkit/child_process.h"

namespace utils {
namespace {

platform::keepawake::InhibitRequest Request(const std::string& bus_address) {
  platform::keepawake::InhibitRequest request;
  request.who = kKeepAwakeWho;
  request.why = kKeepAwakeWhy;
  request.bus_address = bus_address;
  return request;
}

std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[256];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, file)) text.append(buffer, got);
  return text;
}

TEST(KeepAwakeTest, AFailedInhibitorPrintsOneLineAndGoesOn) {
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  KeepSystemAwake(
      []() -> base::Result<base::posix::UniqueFd> { return base::Fail("no login manager\nhere"); },
      errors);
  EXPECT_EQ(ReadAll(errors), "Keep system awake failed: no login manager\uFFFDhere\n");
  std::fclose(errors);
}

TEST(KeepAwakeTest, WithoutALoginManagerTheLineNamesTheBusError) {
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  KeepSystemAwake(
      [] {
        return platform::keepawake::Inhibit(Request("unix:path=/nonexistent/direri-test-bus"));
      },
      errors);
  const std::string printed = ReadAll(errors);
  EXPECT_TRUE(printed.starts_with("Keep system awake failed: connect to the system bus: "))
      << printed;
  EXPECT_TRUE(printed.ends_with("\n"));
  std::fclose(errors);
}

// A private bus with the login manager's mock on it.
class MockLogindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    testkit::ChildProcess::Options bus;
    bus.argv = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"};
    bus.input = testkit::ChildProcess::Input::kDevNull;
    bus_.emplace(bus);
    std::optional<std::string> address = bus_->ReadLine(std::chrono::seconds(20));
    if (!address || address->empty()) GTEST_SKIP() << "dbus-daemon could not start";
    address_ = *address;
    testkit::ChildProcess::Options logind;
    logind.argv = {"/usr/bin/python3", "-m", "dbusmock", "--template", "logind"};
    logind.env = {{"DBUS_SYSTEM_BUS_ADDRESS", address_}};
    logind.input = testkit::ChildProcess::Input::kDevNull;
    logind_.emplace(logind);
    // Ready once it answers.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Inhibitors() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(Inhibitors()) << "the logind mock did not come up";
  }

  // The (what, who, why, mode) of every inhibitor the mock holds, or none when it cannot be
  // asked.
  std::optional<std::vector<std::string>> Inhibitors() {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return std::nullopt;
    sd_bus_set_address(bus, address_.c_str());
    sd_bus_set_bus_client(bus, 1);
    std::optional<std::vector<std::string>> result;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_start(bus) >= 0 &&
        sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply,
                           "") >= 0) {
      result.emplace();
      sd_bus_message_enter_container(reply, 'a', "(ssssuu)");
      const char *what, *who, *why, *mode;
      uint32_t uid, pid;
      while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) {
        result->push_back(std::string(what) + "|" + who + "|" + why + "|" + mode);
      }
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return result;
  }

  bool AwaitInhibitors(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      std::optional<std::vector<std::string>> listed = Inhibitors();
      if (listed && listed->size() == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::optional<testkit::ChildProcess> bus_;
  std::optional<testkit::ChildProcess> logind_;
  std::string address_;
};

TEST_F(MockLogindTest, TheInhibitorIsTakenAndHeldUntilItsDescriptorCloses) {
  base::Result<base::posix::UniqueFd> lock = platform::keepawake::Inhibit(Request(address_));
  ASSERT_TRUE(lock) << lock.error().message();
  EXPECT_EQ(Inhibitors(), (std::vector<std::string>{std::string("idle:sleep|direri-agent|") +
                                                    kKeepAwakeWhy + "|block"}));
  lock->Reset();
  EXPECT_TRUE(AwaitInhibitors(0));
}

TEST_F(MockLogindTest, KeepSystemAwakeHoldsTheLockAfterItReturns) {
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  KeepSystemAwake([&] { return platform::keepawake::Inhibit(Request(address_)); }, errors);
  EXPECT_EQ(ReadAll(errors), "");
  std::fclose(errors);
  // Still held a while later: nothing closes it before the process exits.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::optional<std::vector<std::string>> listed = Inhibitors();
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->size(), 1u);
}

}  // namespace
}  // namespace utils
