#include "virir/core/log/logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::ordered_json;

// Collects what a logger writes.
struct Captured {
  std::shared_ptr<std::vector<std::string>> lines = std::make_shared<std::vector<std::string>>();
  core::log::Sink sink() const {
    return [lines = lines](std::string_view line) { lines->emplace_back(line); };
  }
};

std::vector<std::string> KeysOf(const ordered_json& entry) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : entry.items()) keys.push_back(key);
  return keys;
}

TEST(LogTest, LevelAndFormatTextsAreExact) {
  const struct {
    const char* text;
    core::log::Level level;
  } levels[] = {
      {"DEBUG", core::log::Level::kDebug}, {"INFO", core::log::Level::kInfo},
      {"WARN", core::log::Level::kWarn},   {"ERROR", core::log::Level::kError},
      {"warn", core::log::Level::kInfo},   {"Error", core::log::Level::kInfo},
      {"", core::log::Level::kInfo},       {"FATAL", core::log::Level::kInfo},
  };
  for (const auto& c : levels) EXPECT_EQ(core::log::ParseLevel(c.text), c.level) << c.text;

  EXPECT_EQ(core::log::ParseEncoding("console"), core::log::Encoding::kConsole);
  EXPECT_EQ(core::log::ParseEncoding("Console"), core::log::Encoding::kJson);
  EXPECT_EQ(core::log::ParseEncoding(""), core::log::Encoding::kJson);
  EXPECT_EQ(core::log::ParseEncoding("json"), core::log::Encoding::kJson);
}

TEST(LogTest, WarnWritesKeysInOrderWithCallerAndLocalTime) {
  Captured captured;
  core::log::New("", "", captured.sink());
  const int line = __LINE__ + 1;
  core::log::Warn("could not store the step", core::log::WithValue("step_id", "01HX"));

  ASSERT_EQ(captured.lines->size(), 1u);
  const std::string& text = captured.lines->front();
  ASSERT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  const auto entry = ordered_json::parse(text);
  EXPECT_EQ(KeysOf(entry),
            (std::vector<std::string>{"level", "timestamp", "caller", "message", "step_id"}));
  EXPECT_EQ(entry["level"], "WARN");
  EXPECT_EQ(entry["caller"], "tests/log_test.cpp:" + std::to_string(line));
  EXPECT_EQ(entry["message"], "could not store the step");
  EXPECT_EQ(entry["step_id"], "01HX");
  const std::string timestamp = entry["timestamp"];
  EXPECT_TRUE(
      std::regex_match(timestamp, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d{4})")))
      << timestamp;
}

TEST(LogTest, FieldsKeepTheirOrderAndJsonFormThenTheError) {
  Captured captured;
  core::log::Logger logger(core::log::Encoding::kJson, core::log::Level::kInfo, captured.sink());
  core::log::Options options;
  core::log::WithValue("count", 3)(options);
  core::log::WithValue("ids", nlohmann::json::array({"a", "b"}))(options);
  core::log::WithValue("note", "a \"quoted\"\nline\xff")(options);
  core::log::WithError(base::Error("failed to get workflow: not found"))(options);
  logger.Write(core::log::Level::kWarn, "m", std::source_location::current(), options);

  ASSERT_EQ(captured.lines->size(), 1u);
  const auto entry = ordered_json::parse(captured.lines->front());
  EXPECT_EQ(KeysOf(entry), (std::vector<std::string>{"level", "timestamp", "caller", "message",
                                                     "count", "ids", "note", "error"}))
      << captured.lines->front();
  EXPECT_NE(captured.lines->front().find(R"("count":3,"ids":["a","b"])"), std::string::npos);
  // Quotes and line breaks are escaped, an invalid UTF-8 byte becomes U+FFFD: one line.
  EXPECT_EQ(entry["note"], "a \"quoted\"\nline\uFFFD");
  EXPECT_NE(captured.lines->front().find(R"("error":"failed to get workflow: not found"})"),
            std::string::npos);
}

TEST(LogTest, LevelDecidesWhatIsWritten) {
  const struct {
    const char* level;
    bool info_written;
    bool warn_written;
  } cases[] = {
      {"WARN", false, true}, {"warn", true, true}, {"ERROR", false, false}, {"DEBUG", true, true}};
  for (const auto& c : cases) {
    Captured captured;
    auto logger = core::log::New("", c.level, captured.sink());
    logger->Write(core::log::Level::kInfo, "info", std::source_location::current(), {});
    logger->Write(core::log::Level::kWarn, "warn", std::source_location::current(), {});
    std::string written;
    for (const auto& line : *captured.lines) written += ordered_json::parse(line)["message"];
    EXPECT_EQ(written, std::string(c.info_written ? "info" : "") + (c.warn_written ? "warn" : ""))
        << c.level;
  }
}

TEST(LogTest, ConsoleFormSeparatesPartsByTabs) {
  Captured captured;
  core::log::New("console", "", captured.sink());
  core::log::Warn("plain");
  core::log::Warn("with fields", core::log::WithValue("step_id", "s1"),
                  core::log::WithError(base::Error("boom")));
  ASSERT_EQ(captured.lines->size(), 2u);

  std::vector<std::string> parts;
  std::stringstream plain(captured.lines->at(0).substr(0, captured.lines->at(0).size() - 1));
  for (std::string part; std::getline(plain, part, '\t');) parts.push_back(part);
  ASSERT_EQ(parts.size(), 4u) << captured.lines->at(0);
  EXPECT_EQ(parts[1], "WARN");
  EXPECT_THAT(parts[2], testing::StartsWith("tests/log_test.cpp:"));
  EXPECT_EQ(parts[3], "plain");

  EXPECT_THAT(captured.lines->at(1),
              testing::EndsWith("\twith fields\t{\"step_id\":\"s1\",\"error\":\"boom\"}\n"));
}

// The FATAL line on the child's standard error, parsed.
ordered_json FatalEntry(const std::string& standard_error) {
  std::stringstream lines(standard_error);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("{\"level\":\"FATAL\"")) return ordered_json::parse(line);
  }
  return nullptr;
}

TEST(LogDeathTest, FatalWritesTheErrorThenTheStackAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto written = [](const std::string& standard_error) {
    const ordered_json entry = FatalEntry(standard_error);
    if (entry.is_null()) return false;
    const std::string stack = entry.value("stacktrace", "");
    // The first frame is this test's body, with its source position on the next line.
    const std::string first = stack.substr(0, stack.find('\n'));
    const std::string position = stack.substr(stack.find('\n') + 1);
    return KeysOf(entry) == std::vector<std::string>{"level",  "timestamp", "caller",    "message",
                                                     "target", "error",     "stacktrace"} &&
           entry["message"] == "could not establish connection" &&
           entry["error"] == "connection refused" &&
           first.find("FatalWritesTheErrorThenTheStackAndExitsWithOne") != std::string::npos &&
           position.starts_with("\t") && position.find("log_test.cpp:") != std::string::npos;
  };
  EXPECT_EXIT(
      {
        core::log::New("", "", core::log::StandardError());
        core::log::Fatal("could not establish connection",
                         core::log::WithValue("target", "localhost:6000"),
                         core::log::WithError(base::Error("connection refused")));
      },
      testing::ExitedWithCode(1), testing::Truly(written));
}

TEST(LogDeathTest, ProcessLoggerReadsTheEnvironment) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto written = [](const std::string& standard_error) {
    // Console form, level WARN: the info entry is dropped, the warning and the fatal entry stay.
    return standard_error.find("\tINFO\t") == std::string::npos &&
           standard_error.find("\tWARN\t") != std::string::npos &&
           standard_error.find("\tFATAL\t") != std::string::npos &&
           standard_error.find("\"stacktrace\":") != std::string::npos;
  };
  EXPECT_EXIT(
      {
        setenv("LOG_FORMAT", "console", 1);
        setenv("LOG_LEVEL", "WARN", 1);
        core::log::Process()->Write(core::log::Level::kInfo, "dropped",
                                    std::source_location::current(), {});
        core::log::Warn("kept");
        core::log::Fatal("stopped");
      },
      testing::ExitedWithCode(1), testing::Truly(written));
}

}  // namespace
