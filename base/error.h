#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// A kind of error that callers test for, the way Go code tests a sentinel error. Declare each
// kind once as a constant and compare by identity:
//
//   inline constexpr base::ErrorKind kMissingEpoch{"missing key epoch"};
//   if (result.error().Is(kMissingEpoch)) ...
class ErrorKind {
 public:
  constexpr explicit ErrorKind(std::string_view name) : name_(name) {}
  ErrorKind(const ErrorKind&) = delete;
  ErrorKind& operator=(const ErrorKind&) = delete;

  constexpr std::string_view name() const { return name_; }

 private:
  std::string_view name_;
};

// An error with a text for people (or a model) and the kinds callers may test for. Each layer
// that passes an error on adds its context in front: "could not reach the API: <inner text>".
class Error {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(const ErrorKind& kind, std::string message) : message_(std::move(message)) {
    kinds_.push_back(&kind);
  }

  const std::string& message() const { return message_; }

  // True when this error, or an error it wraps, is of `kind`.
  bool Is(const ErrorKind& kind) const;

  // Marks this error as also being of `kind`; the text stays.
  Error& Also(const ErrorKind& kind) {
    kinds_.push_back(&kind);
    return *this;
  }

  // "context: message", keeping every kind of this error.
  Error Wrap(std::string_view context) const;
  // The same, and the result is also of `kind`.
  Error Wrap(const ErrorKind& kind, std::string_view context) const;

 private:
  std::string message_;
  std::vector<const ErrorKind*> kinds_;
};

// A value or the error that prevented it.
template <typename T = void>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> Fail(std::string message) {
  return std::unexpected(Error(std::move(message)));
}

inline std::unexpected<Error> Fail(const ErrorKind& kind, std::string message) {
  return std::unexpected(Error(kind, std::move(message)));
}

// Passes an error on with context: `return base::Wrap(result, "failed to seal");`.
template <typename T>
std::unexpected<Error> Wrap(const Result<T>& failed, std::string_view context) {
  return std::unexpected(failed.error().Wrap(context));
}

}  // namespace base
