#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

// Typed errors of the API library: each has a fixed text (or a user-facing one that replaces
// it), a code, an optional cause and the name of the function that raised it. They travel as
// base::Error through base::Result; the kind tells the type apart.
namespace core::errors {

inline constexpr base::ErrorKind kMissingParameter{"missing parameter"};
inline constexpr base::ErrorKind kNetwork{"network error"};

// The level at which an error is meant to be logged; nothing sets it yet.
using LogLevel = std::int8_t;

// What error options may set. Only the cause is set by this program.
struct ErrorOptions {
  std::optional<base::Error> Error;  // the cause
  std::string HumanizedMessage;      // user-facing text that replaces the error's own text
  std::string LogMsg;
  std::string Message;
  std::uint32_t Code = 0;
  errors::LogLevel LogLevel = 0;
};

using ErrorOption = std::function<void(ErrorOptions&)>;

// Sets the cause.
ErrorOption Cause(base::Error cause);

// The common part of every typed error.
class TypedError {
 public:
  // The humanized message when one is set, otherwise the type's fixed text.
  std::string Error() const;
  // The options' message when set, otherwise the humanized message.
  std::string Message() const;
  std::uint32_t Code() const;
  const std::optional<base::Error>& Cause() const { return options_->Error; }
  // The fully qualified name of the function that made the error.
  const std::string& Component() const { return component_; }
  const std::string& FormattedMessage() const { return formatted_message_; }
  const base::ErrorKind& Kind() const { return *kind_; }

  // The error as it travels: Error()'s text, of Kind().
  base::Error ToError() const { return base::Error(*kind_, Error()); }
  operator base::Error() const { return ToError(); }  // NOLINT: used wherever an error goes

 protected:
  TypedError(const base::ErrorKind& kind, std::string formatted_message,
             const std::vector<ErrorOption>& options, const std::source_location& site);

 private:
  const base::ErrorKind* kind_;
  std::shared_ptr<const ErrorOptions> options_;
  std::string formatted_message_;
  std::string component_;
};

// "Missing parameter: <name>".
class MissingParameterError : public TypedError {
 public:
  MissingParameterError(std::string_view name, const std::vector<ErrorOption>& options,
                        const std::source_location& site);
};

// "Cannot complete the request".
class NetworkError : public TypedError {
 public:
  NetworkError(const std::vector<ErrorOption>& options, const std::source_location& site);
};

MissingParameterError NewMissingParameterError(
    std::string_view name, const std::vector<ErrorOption>& options = {},
    const std::source_location& site = std::source_location::current());

NetworkError NewNetworkError(const std::vector<ErrorOption>& options = {},
                             const std::source_location& site = std::source_location::current());

}  // namespace core::errors
