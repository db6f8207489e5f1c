#include "schemas/rules/diagnostics/report_request.h"

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>

#include <string>

#include "testkit/bytes.h"

namespace rules::diagnostics {
namespace {

using namespace std::chrono_literals;
using testkit::WireHex;

TEST(CrashProcessIds, ReadsThePidsOfAPayloadsCrashes) {
  const std::string payload = R"({
    "timeStampBegin": "2026-01-01",
    "crashDiagnostics": [
      {"diagnosticMetaData": {"pid": 10, "appVersion": "1.0"}, "callStackTree": {}},
      {"diagnosticMetaData": {"pid": 11}},
      {"diagnosticMetaData": {"pid": -3}},
      {"diagnosticMetaData": {"pid": "12"}},
      {"diagnosticMetaData": {"pid": 13.5}},
      {"diagnosticMetaData": {"pid": 1e12}},
      {"diagnosticMetaData": "not an object"},
      {"noMetaData": true},
      7,
      {"diagnosticMetaData": {"pid": 10}}
    ]})";
  EXPECT_EQ(CrashProcessIds(payload, ReportForm::kMetricPayload),
            (std::set<std::int32_t>{-3, 10, 11}));
  // The same text read as a report names no crash.
  EXPECT_TRUE(CrashProcessIds(payload, ReportForm::kDiagnosticReport).empty());
}

TEST(CrashProcessIds, ReadsTheEnvironmentPidOfACrashReport) {
  EXPECT_EQ(CrashProcessIds(R"({"crashDiagnostic": {}, "environment": {"pid": 42}})",
                            ReportForm::kDiagnosticReport),
            (std::set<std::int32_t>{42}));
  EXPECT_TRUE(CrashProcessIds(R"({"hangDiagnostic": {}, "environment": {"pid": 42}})",
                              ReportForm::kDiagnosticReport)
                  .empty());
  EXPECT_TRUE(CrashProcessIds(R"({"crashDiagnostic": null, "environment": [42]})",
                              ReportForm::kDiagnosticReport)
                  .empty());
}

TEST(CrashProcessIds, OtherShapesNameNoProcess) {
  const std::string inputs[] = {
      "",
      "[]",
      "42",
      "not json",
      R"({"crashDiagnostics": {"pid": 1}})",
      R"({"crashDiagnostics": [)",
      std::string(10000, '[') + std::string(10000, ']'),
      R"({"a":)" + std::string(5000, '{') + std::string(5000, '}') + "}",
  };
  for (const auto& input : inputs) {
    EXPECT_TRUE(CrashProcessIds(input, ReportForm::kMetricPayload).empty()) << input.substr(0, 40);
    EXPECT_TRUE(CrashProcessIds(input, ReportForm::kDiagnosticReport).empty());
  }
}

RecordedException Recorded(std::int32_t pid, std::chrono::system_clock::time_point at) {
  return {pid, "NSInvalidArgumentException", "", at};
}

TEST(ReportRequest, SendsTheExceptionsOfTheCrashedProcessesOfTheLastWeek) {
  const auto now = std::chrono::system_clock::time_point(1'800'000'000s);
  const std::vector<RecordedException> recorded = {
      Recorded(10, now - 1h),       Recorded(12, now - 1h),       Recorded(11, now - 604'800s),
      Recorded(11, now - 604'801s), Recorded(10, now - 30 * 24h),
  };
  const auto matched = ExceptionsForReport(recorded, {10, 11}, now);
  ASSERT_EQ(matched.size(), 2u);
  EXPECT_EQ(matched[0].pid, 10);
  EXPECT_EQ(matched[1].pid, 11);
  EXPECT_EQ(matched[1].raised_at, now - 604'800s);
  EXPECT_TRUE(ExceptionsForReport(recorded, {}, now).empty());
}

TEST(ReportRequest, CarriesTheReportAsUtf8TextFromThisMac) {
  const auto raised = std::chrono::system_clock::time_point(1'700'000'000s + 250ms);
  const StoredReport report{"0B6E1B0C-5B7A-4C33-9D4A-0A1B2C3D4E5F", ReportForm::kDiagnosticReport,
                            "{\"x\":\"\xff\"}"};
  const auto request = ReportRequest(report, "install-1", -18000, {Recorded(-2, raised)});
  EXPECT_EQ(request.id(), report.id);
  EXPECT_EQ(request.format(), ::diagnostics::v1::DIAGNOSTIC_FORMAT_DIAGNOSTIC_REPORT);
  EXPECT_EQ(request.json(), "{\"x\":\"\xef\xbf\xbd\"}");
  EXPECT_EQ(request.installation_id(), "install-1");
  EXPECT_EQ(request.platform(), ::devices::v1::DEVICE_PLATFORM_MACOS);
  EXPECT_EQ(request.utc_offset_seconds(), -18000);
  ASSERT_EQ(request.exceptions_size(), 1);
  const auto& exception = request.exceptions(0);
  EXPECT_EQ(exception.pid(), -2);
  EXPECT_EQ(exception.reason(), "");
  ASSERT_TRUE(exception.has_raised_at());
  EXPECT_EQ(exception.raised_at().seconds(), 1'700'000'000);
  EXPECT_EQ(exception.raised_at().nanos(), 250'000'000);
  EXPECT_EQ(FormatOf(ReportForm::kMetricPayload),
            ::diagnostics::v1::DIAGNOSTIC_FORMAT_MX_DIAGNOSTIC_PAYLOAD);
}

TEST(ReportRequest, WireFormsOfTheReportMessages) {
  ::diagnostics::v1::ReportDiagnosticsRequest request;
  EXPECT_EQ(request.SerializeAsString(), "");
  request.set_utc_offset_seconds(-18000);
  EXPECT_EQ(WireHex(request), "30 b0 f3 fe ff ff ff ff ff ff 01");
  ::diagnostics::v1::ReportDiagnosticsRequest back;
  ASSERT_TRUE(back.ParseFromString(request.SerializeAsString()));
  EXPECT_EQ(back.utc_offset_seconds(), -18000);
  request.set_utc_offset_seconds(0);
  EXPECT_EQ(request.SerializeAsString(), "");

  // A present exception of defaults and a present zero time are both written.
  ::diagnostics::v1::Diagnostic diagnostic;
  diagnostic.mutable_exception();
  EXPECT_EQ(WireHex(diagnostic), "9a 01 00");
  diagnostic.clear_exception();
  EXPECT_EQ(diagnostic.SerializeAsString(), "");
  ::diagnostics::v1::UncaughtException exception;
  exception.mutable_raised_at();
  EXPECT_EQ(WireHex(exception), "22 00");

  ::diagnostics::v1::ReportedState state;
  state.set_duration_seconds(0.0);
  EXPECT_EQ(state.SerializeAsString(), "");
  state.set_duration_seconds(-0.0);
  EXPECT_EQ(WireHex(state), "19 00 00 00 00 00 00 00 80");

  // An undeclared kind stays a number on the wire and in JSON.
  ::diagnostics::v1::Diagnostic kind9;
  ASSERT_TRUE(kind9.ParseFromString(std::string("\x10\x09", 2)));
  EXPECT_EQ(kind9.kind(), 9);
  EXPECT_EQ(WireHex(kind9), "10 09");
  std::string json;
  ASSERT_TRUE(google::protobuf::util::MessageToJsonString(kind9, &json).ok());
  EXPECT_EQ(json, R"({"kind":9})");
}

TEST(ReportRequest, OnlyARefusalDropsAReport) {
  EXPECT_EQ(OnReportFailure(grpc::StatusCode::INVALID_ARGUMENT), FailedReport::kDrop);
  EXPECT_EQ(OnReportFailure(grpc::StatusCode::RESOURCE_EXHAUSTED), FailedReport::kDrop);
  EXPECT_EQ(OnReportFailure(grpc::StatusCode::UNAVAILABLE), FailedReport::kStopPass);
  EXPECT_EQ(OnReportFailure(grpc::StatusCode::UNAUTHENTICATED), FailedReport::kStopPass);
  EXPECT_EQ(OnReportFailure(grpc::StatusCode::FAILED_PRECONDITION), FailedReport::kStopPass);
}

TEST(ReportRequest, ReportIdsAreUpperCaseUuids) {
  const std::string id = NewReportId([](std::span<std::uint8_t> out) {
    for (auto& b : out) b = 0xab;
  });
  EXPECT_EQ(id, "ABABABAB-ABAB-4BAB-ABAB-ABABABABABAB");
}

}  // namespace
}  // namespace rules::diagnostics
