#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

// The structured logger of the API library: one entry per line on standard error, JSON by
// default ({"level":"WARN","timestamp":"2026-03-01T14:05:09.123+0100","caller":"dir/file.cpp:12",
// "message":"...", fields..., "error":"...", "stacktrace":"..."}), or the console form
// (time, level, caller and message separated by tabs, then the fields as one JSON object).
//
//   core::log::Warn("could not store the step", core::log::WithValue("step_id", id),
//                   core::log::WithError(result.error()));
//
// The process logger is built from LOG_FORMAT and LOG_LEVEL on first use; New replaces it.
namespace core::log {

enum class Level : std::int8_t { kDebug = -1, kInfo = 0, kWarn = 1, kError = 2, kFatal = 5 };

enum class Encoding { kJson, kConsole };

// "console" gives the console form; anything else, "Console" and "" included, JSON.
Encoding ParseEncoding(std::string_view format);
// "DEBUG", "INFO", "WARN" and "ERROR"; anything else, lower case and "" included, info.
Level ParseLevel(std::string_view level);

// One free field of an entry: its key and any value, written in its JSON form.
struct Field {
  nlohmann::json Value;
  std::string Key;
};

// What the options of one log call fill.
struct Options {
  std::optional<base::Error> Err;  // written as "error"
  std::vector<Field> Fields;       // written in order, after the message
};

// Changes the options being filled; WithValue and WithError make them.
using Option = std::function<void(Options&)>;

// Appends the field `key` with `value`.
Option WithValue(std::string key, nlohmann::json value);
// Sets the "error" field to the error's text.
Option WithError(base::Error error);

// Receives each entry as one whole line, newline included.
using Sink = std::function<void(std::string_view line)>;
// Writes each line to standard error with one write, so entries of several threads never mix.
Sink StandardError();

class Logger {
 public:
  Logger(Encoding encoding, Level level, Sink sink);

  Encoding encoding() const { return encoding_; }
  Level level() const { return level_; }
  bool Enabled(Level level) const { return level >= level_; }

  // Writes one entry when `level` is enabled. `caller` is the code that logged; a non-empty
  // `stacktrace` is written as the last field.
  void Write(Level level, std::string_view message, const std::source_location& caller,
             const Options& options, std::string_view stacktrace = {}) const;

 private:
  Encoding encoding_;
  Level level_;
  Sink sink_;
  mutable std::mutex mutex_;
};

// Builds a logger from a format and a level text, makes it the process logger and returns it.
std::shared_ptr<Logger> New(std::string_view format, std::string_view level,
                            Sink sink = StandardError());

// The process logger: the last one New built, or else one built once from the environment
// variables LOG_FORMAT and LOG_LEVEL, writing to standard error.
std::shared_ptr<Logger> Process();

// A message together with the place in the code that logs it.
struct Message {
  template <typename Text>
  requires std::convertible_to<const Text&, std::string_view> Message(
      const Text& text,  // NOLINT: implicit, so callers pass plain texts
      const std::source_location& caller = std::source_location::current())
      : text(text), caller(caller) {}

  std::string_view text;
  std::source_location caller;
};

namespace internal {
void Write(Level level, const Message& message, std::span<const Option> options);
[[noreturn]] void WriteFatal(const Message& message, std::span<const Option> options);
}  // namespace internal

// Writes a WARN entry.
template <typename... Opts>
requires(std::convertible_to<Opts, Option>&&...) void Warn(Message message, Opts&&... options) {
  const std::array<Option, sizeof...(Opts)> list{Option(std::forward<Opts>(options))...};
  internal::Write(Level::kWarn, message, list);
}

// Writes a FATAL entry whose last field "stacktrace" holds the stack from the code that called
// Fatal down, then ends the process with exit status 1 at once; clean-up that callers would run
// on their way out does not run. Always inlined, so the stack starts at the caller.
template <typename... Opts>
requires(std::convertible_to<Opts, Option>&&...)
    [[noreturn, gnu::always_inline]] inline void Fatal(Message message, Opts&&... options) {
  const std::array<Option, sizeof...(Opts)> list{Option(std::forward<Opts>(options))...};
  internal::WriteFatal(message, list);
}

}  // namespace core::log
