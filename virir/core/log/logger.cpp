#include "virir/core/log/logger.h"

#include <unistd.h>

#include <boost/stacktrace.hpp>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "base/posix/io.h"

namespace core::log {

namespace {

constexpr std::size_t kMaxFrames = 128;

std::string_view LevelName(Level level) {
  switch (level) {
    case Level::kDebug:
      return "DEBUG";
    case Level::kInfo:
      return "INFO";
    case Level::kWarn:
      return "WARN";
    case Level::kError:
      return "ERROR";
    case Level::kFatal:
      return "FATAL";
  }
  return "INFO";
}

// Local time with milliseconds and the numeric zone offset: 2026-03-01T14:05:09.123+0100.
std::string Timestamp() {
  const auto now = std::chrono::system_clock::now();
  const auto since_epoch = now.time_since_epoch();
  const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char date[32];
  char zone[8];
  std::strftime(date, sizeof(date), "%Y-%m-%dT%H:%M:%S", &local);
  std::strftime(zone, sizeof(zone), "%z", &local);
  char stamp[48];
  std::snprintf(stamp, sizeof(stamp), "%s.%03d%s", date, static_cast<int>(millis), zone);
  return stamp;
}

// The file's last folder and name, a colon and the line: "grpc/service_mesh.cpp:42".
std::string Caller(const std::source_location& caller) {
  std::string_view file = caller.file_name();
  const size_t last = file.rfind('/');
  if (last != std::string_view::npos && last > 0) {
    const size_t folder = file.rfind('/', last - 1);
    if (folder != std::string_view::npos) file.remove_prefix(folder + 1);
  }
  return std::string(file) + ":" + std::to_string(caller.line());
}

std::string Json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Each frame as its function, then a tab and its source position on the next line.
std::string StackText(const boost::stacktrace::stacktrace& stack) {
  std::string text;
  for (const auto& frame : stack) {
    if (!text.empty()) text.push_back('\n');
    std::string name = frame.name();
    text += name.empty() ? "?" : name;
    text += "\n\t";
    const std::string file = frame.source_file();
    if (file.empty()) {
      char address[32];
      std::snprintf(address, sizeof(address), "%p", frame.address());
      text += address;
    } else {
      text += file + ":" + std::to_string(frame.source_line());
    }
  }
  return text;
}

std::mutex process_mutex;
std::shared_ptr<Logger> process_logger;

std::string_view EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

Options Fill(std::span<const Option> options) {
  Options filled;
  for (const auto& option : options) {
    if (option) option(filled);
  }
  return filled;
}

}  // namespace

Encoding ParseEncoding(std::string_view format) {
  return format == "console" ? Encoding::kConsole : Encoding::kJson;
}

Level ParseLevel(std::string_view level) {
  if (level == "DEBUG") return Level::kDebug;
  if (level == "WARN") return Level::kWarn;
  if (level == "ERROR") return Level::kError;
  return Level::kInfo;
}

Option WithValue(std::string key, nlohmann::json value) {
  return [key = std::move(key), value = std::move(value)](Options& options) {
    options.Fields.push_back(Field{value, key});
  };
}

Option WithError(base::Error error) {
  return [error = std::move(error)](Options& options) { options.Err = error; };
}

Sink StandardError() {
  return [](std::string_view line) { base::posix::WriteAll(STDERR_FILENO, line); };
}

Logger::Logger(Encoding encoding, Level level, Sink sink)
    : encoding_(encoding), level_(level), sink_(std::move(sink)) {}

void Logger::Write(Level level, std::string_view message, const std::source_location& caller,
                   const Options& options, std::string_view stacktrace) const {
  if (!Enabled(level)) return;
  // The fields after the message, in order: free fields, "error", "stacktrace".
  std::vector<std::pair<std::string, std::string>> fields;
  for (const auto& field : options.Fields) fields.emplace_back(field.Key, Json(field.Value));
  if (options.Err) fields.emplace_back("error", Json(options.Err->message()));
  if (!stacktrace.empty()) fields.emplace_back("stacktrace", Json(std::string(stacktrace)));

  const std::string timestamp = Timestamp();
  const std::string location = Caller(caller);
  std::string line;
  if (encoding_ == Encoding::kJson) {
    line = "{\"level\":" + Json(LevelName(level)) + ",\"timestamp\":" + Json(timestamp) +
           ",\"caller\":" + Json(location) + ",\"message\":" + Json(std::string(message));
    for (const auto& [key, value] : fields) line += "," + Json(key) + ":" + value;
    line += "}\n";
  } else {
    line = timestamp + "\t" + std::string(LevelName(level)) + "\t" + location + "\t" +
           std::string(message);
    if (!fields.empty()) {
      line += "\t{";
      for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ",";
        line += Json(fields[i].first) + ":" + fields[i].second;
      }
      line += "}";
    }
    line += "\n";
  }
  std::lock_guard lock(mutex_);
  if (sink_) sink_(line);
}

std::shared_ptr<Logger> New(std::string_view format, std::string_view level, Sink sink) {
  auto logger = std::make_shared<Logger>(ParseEncoding(format), ParseLevel(level), std::move(sink));
  std::lock_guard lock(process_mutex);
  process_logger = logger;
  return logger;
}

std::shared_ptr<Logger> Process() {
  std::lock_guard lock(process_mutex);
  if (!process_logger) {
    process_logger =
        std::make_shared<Logger>(ParseEncoding(EnvironmentValue("LOG_FORMAT")),
                                 ParseLevel(EnvironmentValue("LOG_LEVEL")), StandardError());
  }
  return process_logger;
}

namespace internal {

void Write(Level level, const Message& message, std::span<const Option> options) {
  Process()->Write(level, message.text, message.caller, Fill(options));
}

[[gnu::noinline]] void WriteFatal(const Message& message, std::span<const Option> options) {
  // Skips this function: the first frame is the code that called Fatal (inlined there).
  const boost::stacktrace::stacktrace stack(1, kMaxFrames);
  Process()->Write(Level::kFatal, message.text, message.caller, Fill(options), StackText(stack));
  std::_Exit(1);
}

}  // namespace internal

}  // namespace core::log
