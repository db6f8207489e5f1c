#include "virir/core/errors/errors.h"

#include <utility>

namespace core::errors {

ErrorOption Cause(base::Error cause) {
  return [cause = std::move(cause)](ErrorOptions& options) { options.Error = cause; };
}

TypedError::TypedError(const base::ErrorKind& kind, std::string formatted_message,
                       const std::vector<ErrorOption>& options, const std::source_location& site)
    : kind_(&kind),
      formatted_message_(std::move(formatted_message)),
      component_(site.function_name()) {
  auto filled = std::make_shared<ErrorOptions>();
  for (const auto& option : options) {
    if (option) option(*filled);
  }
  options_ = std::move(filled);
}

std::string TypedError::Error() const {
  return options_->HumanizedMessage.empty() ? formatted_message_ : options_->HumanizedMessage;
}

std::string TypedError::Message() const {
  return options_->Message.empty() ? options_->HumanizedMessage : options_->Message;
}

std::uint32_t TypedError::Code() const { return options_->Code; }

MissingParameterError::MissingParameterError(std::string_view name,
                                             const std::vector<ErrorOption>& options,
                                             const std::source_location& site)
    : TypedError(kMissingParameter, "Missing parameter: " + std::string(name), options, site) {}

NetworkError::NetworkError(const std::vector<ErrorOption>& options,
                           const std::source_location& site)
    : TypedError(kNetwork, "Cannot complete the request", options, site) {}

MissingParameterError NewMissingParameterError(std::string_view name,
                                               const std::vector<ErrorOption>& options,
                                               const std::source_location& site) {
  return MissingParameterError(name, options, site);
}

NetworkError NewNetworkError(const std::vector<ErrorOption>& options,
                             const std::source_location& site) {
  return NetworkError(options, site);
}

}  // namespace core::errors
