#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/posix/files.h"
#include "platform/crash/app_states.h"
#include "platform/crash/handlers.h"
#include "platform/crash/signal_writer.h"
#include "testkit/child_process.h"

namespace platform::crash {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kReportId = "0A1B2C3D-0000-4000-8000-00000000ABCD";

class CrashChild : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("crash-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // Runs the child to its end; returns its status (-signal when a signal ended it) and pid.
  std::pair<int, pid_t> Run(const std::string& mode) {
    testkit::ChildProcess child({
        .argv = {CRASH_CHILD_PATH, folder_.string(), kReportId, mode},
        // The sanitizers would take the fatal signals themselves.
        .env = {{"ASAN_OPTIONS",
                 "handle_segv=0:handle_abort=0:handle_sigbus=0:handle_sigill=0:"
                 "handle_sigfpe=0:detect_leaks=0"},
                {"UBSAN_OPTIONS", "handle_segv=0:handle_sigbus=0:handle_abort=0"}},
        .unset_env = {},
        .input = testkit::ChildProcess::Input::kDevNull,
    });
    const auto line = child.ReadLine(20s);
    EXPECT_TRUE(line.has_value()) << child.Errors();
    // The handlers were installed once: the second install changed nothing.
    EXPECT_EQ(line.value_or(""), "ready " + std::to_string(child.pid()) + " 0");
    const auto status = child.Wait(20s);
    EXPECT_TRUE(status.has_value());
    return {status.value_or(0), child.pid()};
  }

  nlohmann::json ReadJSON(const fs::path& path) {
    auto text = base::posix::ReadFile(path);
    EXPECT_TRUE(text.has_value()) << path;
    return nlohmann::json::parse(text.value_or("null"));
  }

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST_F(CrashChild, AnUncaughtExceptionLeavesItsRecordAndACrashReportNamingThePid) {
  const auto before = std::chrono::system_clock::now();
  const auto [status, pid] = Run("--throw");
  EXPECT_EQ(status, -SIGABRT);
  const std::string record_name = "exception-" + std::to_string(pid) + ".json";
  EXPECT_EQ(Names(),
            (std::vector<std::string>{std::string(kReportId) + ".report.json", record_name}));

  const auto record = ReadJSON(folder_ / record_name);
  EXPECT_EQ(record["pid"], pid);
  EXPECT_EQ(record["name"], "std::runtime_error");
  EXPECT_EQ(record["reason"], "disk \"full\"");
  const double since_2001 =
      std::chrono::duration<double>(before.time_since_epoch()).count() - 978307200.0;
  EXPECT_GE(record["raisedAt"].get<double>(), since_2001 - 1);
  EXPECT_LT(record["raisedAt"].get<double>(), since_2001 + 3600);

  const auto report = ReadJSON(folder_ / (std::string(kReportId) + ".report.json"));
  EXPECT_EQ(report["environment"]["pid"], pid);
  EXPECT_EQ(report["crashDiagnostic"]["signalName"], "SIGABRT");
}

TEST_F(CrashChild, AnExceptionWithoutAReasonIsRecordedWithAnEmptyOne) {
  const auto [status, pid] = Run("--throw-int");
  EXPECT_EQ(status, -SIGABRT);
  const auto record = ReadJSON(folder_ / ("exception-" + std::to_string(pid) + ".json"));
  EXPECT_EQ(record["name"], "int");
  EXPECT_EQ(record["reason"], "");
}

TEST_F(CrashChild, AFatalSignalLeavesAReportWithStackEnvironmentAndAppStates) {
  const auto [status, pid] = Run("--segv");
  EXPECT_EQ(status, -SIGSEGV);
  EXPECT_EQ(Names(), (std::vector<std::string>{std::string(kReportId) + ".report.json"}));

  const auto report = ReadJSON(folder_ / (std::string(kReportId) + ".report.json"));
  const auto& crash = report["crashDiagnostic"];
  EXPECT_EQ(crash["signal"], SIGSEGV);
  EXPECT_EQ(crash["signalName"], "SIGSEGV");
  EXPECT_EQ(crash["address"], "0x8");
  ASSERT_TRUE(crash["callStack"].is_array());
  ASSERT_GE(crash["callStack"].size(), 2u);
  EXPECT_EQ(crash["callStack"][0]["binaryName"], "crash_child");
  EXPECT_EQ(report["environment"]["pid"], pid);
  EXPECT_EQ(report["environment"]["processName"], "crash_child");
  EXPECT_EQ(report["environment"]["appVersion"], "1.2.3");
  EXPECT_TRUE(report["timestamp"].is_string());
  EXPECT_EQ(report["timestamp"].get<std::string>().size(), 20u);

  const auto& states = report["appStates"];
  ASSERT_EQ(states["window"].size(), 2u);
  EXPECT_EQ(states["window"][0]["state"], "none");
  EXPECT_EQ(states["window"][1]["state"], "SessionWindow");
  EXPECT_EQ(states["window"][1]["metadata"]["open"], "SessionWindow");
  EXPECT_EQ(states["display"][0]["state"], "1 displays");
}

TEST_F(CrashChild, AnAbortLeavesAReportAndNoExceptionRecord) {
  const auto [status, pid] = Run("--abort");
  EXPECT_EQ(status, -SIGABRT);
  EXPECT_EQ(Names(), (std::vector<std::string>{std::string(kReportId) + ".report.json"}));
}

TEST_F(CrashChild, ANormalExitLeavesNothing) {
  EXPECT_EQ(Run("--ok").first, 0);
  EXPECT_TRUE(Names().empty());
}

TEST(AppStates, KeepTheLastEightTransitionsOfEnabledDomainsOnly) {
  ResetAppStatesForTest();
  EnableStateReportingDomains({"window"});
  StateReporter window("window");
  for (int i = 0; i < 10; ++i) window.ReportTransition("s" + std::to_string(i), {{"open", "A,B"}});
  StateReporter("display").ReportTransition("2 displays");  // not enabled
  window.ReportTransition(std::string(300, 'x') + "\"\n", {{"open", "\x01"}});

  const auto states = nlohmann::json::parse(AppStatesJSON());
  ASSERT_EQ(states.size(), 1u);
  const auto& entries = states["window"];
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries[0]["state"], "s3");
  EXPECT_EQ(entries[6]["state"], "s9");
  EXPECT_EQ(entries[6]["metadata"]["open"], "A,B");
  EXPECT_EQ(entries[7]["state"], std::string(256, 'x'));
  EXPECT_EQ(entries[7]["metadata"]["open"], "\x01");
  ResetAppStatesForTest();
}

TEST(SignalWriter, WritesValidJSONValues) {
  std::string text;
  {
    SignalWriter out(
        [](void* target, const char* bytes, std::size_t size) {
          static_cast<std::string*>(target)->append(bytes, size);
        },
        &text);
    out.Raw("[");
    out.Decimal(std::numeric_limits<std::int64_t>::min());
    out.Raw(",");
    out.Decimal(0);
    out.Raw(",");
    out.Hex(0xdeadbeef);
    out.Raw(",");
    out.String(std::string("a\"\\\t\x7f") + std::string(2000, 'y'));
    out.Raw(",");
    out.Iso8601(0);
    out.Raw(",");
    out.Iso8601(951782400);  // 2000-02-29
    out.Raw(",");
    out.Iso8601(1797550959);
    out.Raw("]");
  }
  const auto values = nlohmann::json::parse(text);
  EXPECT_EQ(values[0], std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(values[1], 0);
  EXPECT_EQ(values[2], "0xdeadbeef");
  EXPECT_EQ(values[3], std::string("a\"\\\t\x7f") + std::string(2000, 'y'));
  EXPECT_EQ(values[4], "1970-01-01T00:00:00Z");
  EXPECT_EQ(values[5], "2000-02-29T00:00:00Z");
  EXPECT_EQ(values[6], "2026-12-17T23:42:39Z");
}

}  // namespace
}  // namespace platform::crash
