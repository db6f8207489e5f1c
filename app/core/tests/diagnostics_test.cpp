#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/core/diagnostics_store.h"
#include "app/core/diagnostics_upload.h"
#include "diagnostics/v1/diagnostics_api.grpc.pb.h"
#include "diagnostics/v1/diagnostics_api.pb.h"
#include "schemas/services/client.h"
#include "testkit/child_process.h"
#include "testkit/fake_api_server.h"

namespace core {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using diagnostics::v1::ReportDiagnosticsRequest;
using rules::diagnostics::ReportForm;

constexpr std::string_view kReportPath = "/diagnostics.v1.DiagnosticsAPI/ReportDiagnostics";
constexpr const char* kCrashId = "5E0F6C2A-1B3D-4E5F-8A9B-0C1D2E3F4A5B";

TEST(DiagnosticsStore, ReportNames) {
  struct Case {
    std::string name;
    std::optional<std::string> id;
    ReportForm form = ReportForm::kMetricPayload;
  };
  const std::vector<Case> cases = {
      {"ABC.mx.json", "ABC"},
      {"ABC.report.json", "ABC", ReportForm::kDiagnosticReport},
      {"X..mx.json", "X"},
      {".X.mx.json", "X"},
      {"notes.txt", std::nullopt},
      {"X.mx.extra.json", std::nullopt},
      {"X.crash.json", std::nullopt},
      {"X.report.json.partial", std::nullopt},
      {"mx.json", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = DiagnosticsStore::ParseReportName(c.name);
    ASSERT_EQ(parsed.has_value(), c.id.has_value()) << c.name;
    if (!parsed) continue;
    EXPECT_EQ(parsed->id, *c.id) << c.name;
    EXPECT_EQ(parsed->form, c.form) << c.name;
  }
}

TEST(DiagnosticsStore, DecodesExceptionRecordsAndRefusesOtherShapes) {
  const auto record =
      DecodeRecordedException(R"({"pid":42,"name":"std::logic_error","reason":"","raisedAt":1.5})");
  ASSERT_TRUE(record.has_value());
  EXPECT_EQ(record->pid, 42);
  EXPECT_EQ(record->name, "std::logic_error");
  EXPECT_EQ(record->reason, "");
  EXPECT_EQ(record->raised_at, std::chrono::system_clock::time_point(978307201500ms));
  for (const char* bad : {"[]", "{", R"({"pid":"1","name":"a","reason":"","raisedAt":1})",
                          R"({"pid":4294967296,"name":"a","reason":"","raisedAt":1})",
                          R"({"pid":1,"reason":"","raisedAt":1})"}) {
    EXPECT_FALSE(DecodeRecordedException(bad).has_value()) << bad;
  }
}

class DiagnosticsUpload : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("diagnostics-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name()) /
              "Diagnostics";
    fs::remove_all(folder_.parent_path());
    store_ = DiagnosticsStore(folder_);
    store_.Create();
  }
  void TearDown() override { fs::remove_all(folder_.parent_path()); }

  void Write(const std::string& name, std::string_view bytes) {
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
  }
  void WriteRecord(int pid, std::string reason = "why") {
    Write("exception-" + std::to_string(pid) + ".json",
          R"({"pid":)" + std::to_string(pid) + R"(,"name":"std::runtime_error","reason":")" +
              reason + R"(","raisedAt":)" +
              std::to_string(std::chrono::duration<double>(now_.time_since_epoch()).count() -
                             978307200.0 - 60) +
              "}");
  }
  static std::string Payload(std::vector<int> pids) {
    nlohmann::json crashes = nlohmann::json::array();
    for (int pid : pids) crashes.push_back({{"diagnosticMetaData", {{"pid", pid}}}});
    return nlohmann::json{{"crashDiagnostics", crashes}}.dump();
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_))
      names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  DiagnosticsUploadResult Run(std::chrono::system_clock::time_point now = {}) {
    services::CallOptions defaults;
    defaults.metadata = {
        {"authorization", "Bearer " + std::string(testkit::FakeApiServer::kToken)}};
    services::Client client =
        services::MakeClient<diagnostics::v1::DiagnosticsAPI>(server_.Connect(), defaults);
    return UploadPendingReports(store_, client,
                                {.installation_id = "install-1",
                                 .utc_offset_seconds = 3600,
                                 .now = now == decltype(now){} ? now_ : now},
                                base::Context());
  }

  std::vector<ReportDiagnosticsRequest> Sent() const {
    std::vector<ReportDiagnosticsRequest> sent;
    for (const auto& call : server_.CallsTo(kReportPath)) {
      sent.push_back(dynamic_cast<const ReportDiagnosticsRequest&>(*call.request));
    }
    return sent;
  }

  // Runs the crash child of platform/crash into the folder; its pid.
  pid_t RunCrashChild(const std::string& mode, int expected_signal) {
    testkit::ChildProcess child({
        .argv = {CRASH_CHILD_PATH, folder_.string(), kCrashId, mode},
        .env = {{"ASAN_OPTIONS", "handle_segv=0:handle_abort=0:detect_leaks=0"},
                {"UBSAN_OPTIONS", "handle_segv=0:handle_abort=0"}},
        .unset_env = {},
        .input = testkit::ChildProcess::Input::kDevNull,
    });
    EXPECT_TRUE(child.ReadLine(20s).has_value()) << child.Errors();
    EXPECT_EQ(child.Wait(20s), -expected_signal) << child.Errors();
    return child.pid();
  }

  fs::path folder_;
  DiagnosticsStore store_{fs::path()};
  std::chrono::system_clock::time_point now_ = std::chrono::system_clock::now();
  testkit::FakeApiServer server_;
};

TEST_F(DiagnosticsUpload, AThrowingChildIsSentWithItsExceptionAndItsFilesRemoved) {
  const pid_t pid = RunCrashChild("--throw", SIGABRT);
  ASSERT_EQ(Names().size(), 2u);

  const auto result = Run();
  EXPECT_EQ(result.sent, 1);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto& request = sent[0];
  EXPECT_EQ(request.id(), kCrashId);
  EXPECT_EQ(request.format(), diagnostics::v1::DIAGNOSTIC_FORMAT_DIAGNOSTIC_REPORT);
  EXPECT_EQ(request.installation_id(), "install-1");
  EXPECT_EQ(request.utc_offset_seconds(), 3600);
  EXPECT_EQ(request.platform(), devices::v1::DEVICE_PLATFORM_MACOS);
  const auto report = nlohmann::json::parse(request.json());
  EXPECT_EQ(report["environment"]["pid"], pid);
  EXPECT_EQ(report["crashDiagnostic"]["signalName"], "SIGABRT");
  ASSERT_EQ(request.exceptions_size(), 1);
  EXPECT_EQ(request.exceptions(0).pid(), pid);
  EXPECT_EQ(request.exceptions(0).name(), "std::runtime_error");
  EXPECT_EQ(request.exceptions(0).reason(), "disk \"full\"");
  const auto raised = request.exceptions(0).raised_at().seconds();
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(now_.time_since_epoch()).count();
  EXPECT_GE(raised, now - 5);
  EXPECT_LE(raised, now + 3600);
  EXPECT_TRUE(Names().empty());
}

TEST_F(DiagnosticsUpload, ASegfaultingChildIsSentWithItsCrashDiagnostic) {
  const pid_t pid = RunCrashChild("--segv", SIGSEGV);
  EXPECT_EQ(Run().sent, 1);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  const auto report = nlohmann::json::parse(sent[0].json());
  EXPECT_EQ(report["environment"]["pid"], pid);
  EXPECT_EQ(report["crashDiagnostic"]["signalName"], "SIGSEGV");
  EXPECT_FALSE(report["crashDiagnostic"]["callStack"].empty());
  EXPECT_EQ(report["appStates"]["display"][0]["state"], "1 displays");
  EXPECT_EQ(sent[0].exceptions_size(), 0);
  EXPECT_TRUE(Names().empty());
}

TEST_F(DiagnosticsUpload, FailuresKeepOrDropReports) {
  struct Case {
    grpc::StatusCode code;
    std::vector<std::string> left;
    int calls;
  };
  const std::vector<Case> cases = {
      // Unreachable: the run ends at the first report; everything stays.
      {grpc::StatusCode::UNAVAILABLE,
       {"A.report.json", "B.mx.json", "C.mx.json", "exception-7.json"},
       1},
      {grpc::StatusCode::UNAUTHENTICATED,
       {"A.report.json", "B.mx.json", "C.mx.json", "exception-7.json"},
       1},
      // Refused for good: the first is dropped with its record, the others are sent.
      {grpc::StatusCode::INVALID_ARGUMENT, {}, 3},
      {grpc::StatusCode::RESOURCE_EXHAUSTED, {}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    fs::remove_all(folder_);
    store_.Create();
    server_.Reset(kReportPath);
    Write("A.report.json", R"({"crashDiagnostic":{},"environment":{"pid":7}})");
    WriteRecord(7);
    Write("B.mx.json", Payload({}));
    Write("C.mx.json", Payload({}));
    server_.Fail(kReportPath, c.code, "no");
    server_.Reply(kReportPath, diagnostics::v1::ReportDiagnosticsResponse());
    const auto before = server_.CallsTo(kReportPath).size();
    Run();
    const auto calls = server_.CallsTo(kReportPath);
    EXPECT_EQ(calls.size() - before, static_cast<std::size_t>(c.calls));
    EXPECT_EQ(Names(), c.left);
  }
}

TEST_F(DiagnosticsUpload, SendsTheRecordsOfTheNamedProcessesThatExist) {
  Write("P.mx.json", Payload({10, 11}));
  WriteRecord(10, "ten");
  WriteRecord(12, "twelve");
  EXPECT_EQ(Run().sent, 1);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id(), "P");
  EXPECT_EQ(sent[0].format(), diagnostics::v1::DIAGNOSTIC_FORMAT_MX_DIAGNOSTIC_PAYLOAD);
  ASSERT_EQ(sent[0].exceptions_size(), 1);
  EXPECT_EQ(sent[0].exceptions(0).pid(), 10);
  EXPECT_EQ(sent[0].exceptions(0).reason(), "ten");
  EXPECT_EQ(Names(), std::vector<std::string>{"exception-12.json"});

  // A week later the record no report named is pruned.
  Run(now_ + std::chrono::seconds(604'801));
  EXPECT_TRUE(Names().empty());
}

TEST_F(DiagnosticsUpload, UnusableFilesAreDeletedUnsent) {
  Write("notes.txt", "{}");
  Write("X.mx.extra.json", "{}");
  Write("X.crash.json", "{}");
  Write("Y..mx.json", Payload({}));
  Write("Big.mx.json", std::string(DiagnosticsStore::kMaxReportBytes + 1, ' '));
  fs::create_directory(folder_ / "Dir.mx.json");
  fs::create_symlink("/etc/passwd", folder_ / "Link.mx.json");
  const auto result = Run();
  EXPECT_EQ(result.sent, 1);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].id(), "Y");
  EXPECT_TRUE(Names().empty());
}

TEST_F(DiagnosticsUpload, KeepsTheFiftyNewestAndSendsThemOldestFirst) {
  for (int i = 0; i < 60; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "R%02d.mx.json", i);
    Write(name, Payload({}));
  }
  EXPECT_EQ(Run().sent, 50);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 50u);
  EXPECT_EQ(sent.front().id(), "R10");
  EXPECT_EQ(sent.back().id(), "R59");
  EXPECT_TRUE(std::is_sorted(sent.begin(), sent.end(),
                             [](const auto& a, const auto& b) { return a.id() < b.id(); }));
}

TEST_F(DiagnosticsUpload, InvalidTextIsSentRepairedAndLeftAsItWasOnFailure) {
  const std::string bytes = "{\"note\":\"\xff\"}";
  Write("U.mx.json", bytes);
  server_.Fail(kReportPath, grpc::StatusCode::UNAVAILABLE);
  Run();
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].json(), "{\"note\":\"\xEF\xBF\xBD\"}");
  std::ifstream in(folder_ / "U.mx.json", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

}  // namespace
}  // namespace core
