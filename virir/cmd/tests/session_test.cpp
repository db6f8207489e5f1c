// The real direri-agent running a workflow session against the local environment on port 6000
// (the test binary runs in a network namespace of its own): the fake API serves the demo
// workflow and takes the saves, and the demo phone answers the session's question.

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <csignal>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "histories/v1/histories_api.pb.h"
#include "testkit/child_process.h"
#include "testkit/demo_stack/demo_stack.h"
#include "testkit/local_stack.h"
#include "workflows/v1/workflows_api.pb.h"

namespace {

using namespace std::chrono_literals;
using testkit::ChildProcess;

constexpr std::string_view kGetWorkflow = "/workflows.v1.WorkflowsAPI/GetWorkflow";
constexpr std::string_view kUpsertHistory = "/histories.v1.HistoriesAPI/UpsertHistory";
constexpr const char* kNoBus = "unix:path=/nonexistent/direri-test-system-bus";

// The payload the demo's instructions give, as the repository ships it.
std::string SamplePayload() {
  std::ifstream file(SAMPLE_PAYLOAD);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::unique_ptr<ChildProcess> StartZeru(const std::string& system_bus) {
  ChildProcess::Options options;
  options.argv = {DIRERI_AGENT, "zeru", std::string(testkit::kDemoWorkflowId), "demo-workstation",
                  "Demo Mac"};
  options.env = {{"DBUS_SYSTEM_BUS_ADDRESS", system_bus}};
  auto agent = std::make_unique<ChildProcess>(std::move(options));
  agent->Write(SamplePayload());
  return agent;
}

// The demo phone signed in to the stack, keeping every line it prints.
class Phone {
 public:
  explicit Phone(testkit::LocalStack& stack) {
    auto client = testkit::NatsTestClient::DialWebSocket(stack.port(), "127.0.0.1");
    if (!client) throw std::runtime_error(client.error().message());
    const auto user = stack.nats().NewUser();
    if (auto signed_in = (*client)->SignIn(user.jwt, user.seed, /*echo=*/false); !signed_in) {
      throw std::runtime_error(signed_in.error().message());
    }
    testkit::DemoPhone::Options options;
    options.print = [this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
      changed_.notify_all();
    };
    auto phone = testkit::DemoPhone::Start(std::move(*client), std::move(options));
    if (!phone) throw std::runtime_error(phone.error().message());
    phone_ = std::move(*phone);
  }

  // Waits for a printed line holding `text`.
  bool AwaitLine(std::string_view text) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 60s, [&] {
      for (const std::string& line : lines_) {
        if (line.find(text) != std::string::npos) return true;
      }
      return false;
    });
  }

  testkit::DemoPhone& operator*() { return *phone_; }

  std::string Printed() {
    std::lock_guard lock(mutex_);
    std::string all;
    for (const std::string& line : lines_) all += line;
    return all;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> lines_;
  std::unique_ptr<testkit::DemoPhone> phone_;
};

struct Save {
  std::uint64_t revision = 0;
  bool ended = false;
};

std::vector<Save> Saves(testkit::FakeApiServer& api) {
  std::vector<Save> saves;
  for (const auto& call : api.CallsTo(kUpsertHistory)) {
    const auto& request = static_cast<const histories::v1::UpsertHistoryRequest&>(*call.request);
    saves.push_back({request.revision(), request.ended()});
  }
  return saves;
}

TEST(SessionTest, AnsweredDemoWorkflowRunsToItsEndAndSavesTwice) {
  testkit::LocalStack stack;
  testkit::ScriptDemo(stack.api());
  Phone phone(stack);

  const auto agent = StartZeru(kNoBus);
  ASSERT_TRUE(phone.AwaitLine("user_input")) << agent->Errors() << phone.Printed();
  ASSERT_TRUE((*phone).Type("blue"));
  ASSERT_EQ(agent->Wait(120s), 0) << agent->Errors() << agent->Output();

  const std::vector<Save> saves = Saves(stack.api());
  ASSERT_EQ(saves.size(), 2u) << agent->Errors();
  EXPECT_EQ(saves[0].revision, 1u);
  EXPECT_FALSE(saves[0].ended);
  EXPECT_EQ(saves[1].revision, 2u);
  EXPECT_TRUE(saves[1].ended);
}

// A session waiting for its answer ends with status 0 when the phone asks it to end, and when
// the desktop app stops it with a signal.
TEST(SessionTest, AWaitingSessionEndsCleanlyOnATerminateRequestOrASignal) {
  for (const bool by_signal : {false, true}) {
    SCOPED_TRACE(by_signal ? "SIGTERM" : "/end");
    testkit::LocalStack stack;
    testkit::ScriptDemo(stack.api());
    Phone phone(stack);

    const auto agent = StartZeru(kNoBus);
    ASSERT_TRUE(phone.AwaitLine("user_input")) << agent->Errors() << phone.Printed();
    ASSERT_FALSE(agent->Wait(200ms)) << "ended before it was asked to";
    if (by_signal) {
      ASSERT_EQ(::kill(agent->pid(), SIGTERM), 0);
    } else {
      ASSERT_TRUE((*phone).Type("/end"));
    }
    ASSERT_EQ(agent->Wait(120s), 0) << agent->Errors() << agent->Output();
  }
}

TEST(KeepAwakeTest, WithoutALoginManagerTheSessionGoesOnAfterOneLine) {
  testkit::LocalStack stack;
  stack.api().Fail(kGetWorkflow, grpc::StatusCode::NOT_FOUND, "no such workflow");
  const auto agent = StartZeru(kNoBus);
  ASSERT_EQ(agent->Wait(60s), 1);
  const std::string& errors = agent->Errors();
  EXPECT_NE(errors.find("Keep system awake failed: "), std::string::npos) << errors;
  // It went on to load the workflow.
  EXPECT_NE(errors.find("no such workflow"), std::string::npos) << errors;
  EXPECT_EQ(stack.api().CallsTo(kGetWorkflow).size(), 1u);
}

// A private bus standing in for the system bus, with the login manager's mock on it.
class MockLogindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::access("/usr/bin/dbus-daemon", X_OK) != 0) GTEST_SKIP() << "dbus-daemon is not installed";
    ChildProcess::Options bus;
    bus.argv = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"};
    bus.input = ChildProcess::Input::kDevNull;
    bus_.emplace(bus);
    std::optional<std::string> address = bus_->ReadLine(20s);
    if (!address || address->empty()) GTEST_SKIP() << "dbus-daemon could not start";
    address_ = *address;
    ChildProcess::Options logind;
    logind.argv = {"/usr/bin/python3", "-m", "dbusmock", "--template", "logind"};
    logind.env = {{"DBUS_SYSTEM_BUS_ADDRESS", address_}};
    logind.input = ChildProcess::Input::kDevNull;
    logind_.emplace(logind);
    ASSERT_TRUE(AwaitInhibitors(0)) << "the logind mock did not come up";
  }

  // The number of inhibitors the mock holds, none when it cannot be asked.
  std::optional<std::size_t> Inhibitors() {
    sd_bus* bus = nullptr;
    if (sd_bus_new(&bus) < 0) return std::nullopt;
    sd_bus_set_address(bus, address_.c_str());
    sd_bus_set_bus_client(bus, 1);
    std::optional<std::size_t> count;
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    if (sd_bus_start(bus) >= 0 &&
        sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "ListInhibitors", &error, &reply,
                           "") >= 0) {
      count = 0;
      sd_bus_message_enter_container(reply, 'a', "(ssssuu)");
      const char *what, *who, *why, *mode;
      uint32_t uid, pid;
      while (sd_bus_message_read(reply, "(ssssuu)", &what, &who, &why, &mode, &uid, &pid) > 0) {
        ++*count;
      }
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return count;
  }

  bool AwaitInhibitors(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (Inhibitors() == count) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }

  std::optional<ChildProcess> bus_;
  std::optional<ChildProcess> logind_;
  std::string address_;
};

TEST_F(MockLogindTest, TheInhibitorIsHeldUntilTheSessionProcessEnds) {
  testkit::LocalStack stack;
  // The workflow load waits until the test has looked, so the process is surely alive then.
  std::promise<void> looked;
  std::shared_future<void> release = looked.get_future().share();
  stack.api().Handle(kGetWorkflow,
                     [release](const google::protobuf::Message&, google::protobuf::Message&) {
                       release.wait_for(60s);
                       return grpc::Status(grpc::StatusCode::NOT_FOUND, "no such workflow");
                     });

  const auto agent = StartZeru(address_);
  EXPECT_TRUE(AwaitInhibitors(1)) << agent->Errors();
  looked.set_value();
  ASSERT_EQ(agent->Wait(60s), 1);
  EXPECT_EQ(agent->Errors().find("Keep system awake failed"), std::string::npos) << agent->Errors();
  EXPECT_TRUE(AwaitInhibitors(0));
}

}  // namespace
